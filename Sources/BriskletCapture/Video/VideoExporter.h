#pragma once
// Renders an edited movie into a new MP4 or MOV working file: the trimmed and retimed composition
// of the source, every frame drawn through the video treatment and fitted whole on black at the
// output size, the audible tracks mixed with the plan's gains and retimed with their pitch kept,
// all re-encoded with the encoder settings the recording writer uses (x264 at the quality's
// profile and bit rate, BT.709 converted and tagged, AAC 192 kbit/s, movie header first).
//
// An export is four stages on threads of their own, joined by short bounded queues, so decoding,
// the treatment and encoding of neighbouring frames overlap:
//   decoding   one thread: the video stream decoded in one forward pass, frames picked at the
//              output frame rate on the retimed time line and handed on as the decoder made them;
//   treatment  workers (two, more for a treatment), each converting whole frames to BGRA,
//              treating them (the treatment is a pure function of the frame and its time) and
//              converting them for the encoder, handed on in order. Where nothing changes the
//              picture (no treatment, an upright movie exported at its own size), a decoded 4:2:0
//              picture goes to the encoder as it is, without the round trip through BGRA;
//   audio      one thread: each track decoded, resampled to 48 kHz stereo, mixed with its gain and
//              stretched to the speed without changing its pitch;
//   encoding   the thread that called run(): the only one that touches the movie file.
// A full queue makes its producer wait (nothing is dropped: an export is not live); the pictures
// ready ahead of the encoder are bounded by their bytes.
//
// Usage (the editor model, from the main thread):
//   auto job = VideoExporter::start(plan, [](double f) { bar = f; },
//                                   [](std::optional<VideoExportResult> r, std::exception_ptr e) { ... });
//   job->cancel();  // at any time; the completion then carries CancellationError
//
// Errors: VideoFileError::unsupported for a GIF plan or a movie the stages cannot read or write,
// VideoFileError::empty when the trim holds no video (from the composer), VideoExportAudioError
// when the sound of an export that has sound cannot be made (never a silent movie reported as a
// success), VideoSourceReadError when the movie itself can no longer be opened or read (deleted
// or damaged since the editor opened it), CancellationError after cancel(), std::system_error when the working folder cannot be
// made. After any failure no working file is left.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaptureCore/Recording/EncoderSettings.h"
#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Recording/VideoEditModel.h"
#include "CaptureCore/Recording/VideoExportSettings.h"
#include "CaptureCore/Recording/VideoTreatment.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Url.h"
#include "Platform/FFmpeg/VideoSource.h"

namespace capture::app {

// Everything one export reads, taken by value so the editor can go on editing meanwhile.
struct VideoExportPlan {
    platform::VideoSource source;
    VideoTimeMap map;
    // One setting per audio track of the source (source.defaultAudioSettings() to start from); a
    // track the list lacks is mixed in silent.
    std::vector<EditorAudioTrack> audio;
    VideoExportSettings settings;
    VideoTreatment treatment;
    // False: every frame goes through BGRA and the conversion back, even where the decoded picture
    // could go to the encoder as it is (the reference the direct path is compared with).
    bool passDecodedPictures = true;
};

struct VideoExportResult {
    Url url;            // the finished working file; the caller keeps it or deletes it
    int width = 0;      // the pixel size of the encoder that was actually opened
    int height = 0;
    RecordingCodec codec;
    double duration = 0;  // seconds of the finished movie
    bool hasAudio = false;
    // Frames the encoder took as they were decoded, without a conversion (for the log and tests).
    int64_t framesAsDecoded = 0;
};

// The sound of an export could not be made (a track that cannot be decoded, a stretch the filter
// refuses, an encoder that cannot be opened). `detail` says which, for the log.
class VideoExportAudioError : public std::runtime_error {
public:
    explicit VideoExportAudioError(const std::string& detail);
    static constexpr const char* kMessage = "동영상의 소리를 내보낼 수 없어요.";
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

// The source movie could not be read while an export was running (deleted, moved or damaged
// after it was opened). `code` is FFmpeg's error number when there is one.
// `detail` is the library's or the system's text, for the log.
class VideoSourceReadError : public std::runtime_error {
public:
    static constexpr const char* kMessage = "동영상을 더 이상 읽을 수 없어요.";
    VideoSourceReadError(const std::string& detail, int code)
        : std::runtime_error(kMessage), detail_(detail), code_(code) {}
    const std::string& detail() const { return detail_; }
    int code() const { return code_; }

private:
    std::string detail_;
    int code_ = 0;
};

class VideoExporter : public std::enable_shared_from_this<VideoExporter> {
public:
    // Fractions 0 … 0.99 in steps of at least 1 %, then exactly 1 once the file is complete.
    using Progress = std::function<void(double)>;
    // Exactly one of the two is set.
    using Completion = std::function<void(std::optional<VideoExportResult>, std::exception_ptr)>;

    // The codec of an export: H.264 with the quality's profile (HEVC is never chosen here).
    static RecordingCodec codec(const VideoExportSettings& settings);
    // The pixel size of an export: for GIF the GIF plan's size under gifMaxWidth; for movies the
    // size option resolved against the source, held to even sides within the H.264 level for the
    // source's frame rate. Pure.
    static Size outputSize(const platform::VideoSource& source, const VideoExportSettings& settings);
    // The encoder settings the export opens x264 with (the recording writer's rules).
    static EncoderSettings encoderSettings(const platform::VideoSource& source, const VideoExportSettings& settings);

    // The whole export, blocking the calling thread, which does the encoding while the other
    // stages run on their own threads; `progress` is called on the calling thread. Throws as
    // described above. Thread: any but the UI thread.
    static VideoExportResult run(const VideoExportPlan& plan, const Progress& progress, const CancellationToken& cancel);

    // Starts run() on a worker thread. Progress and the completion arrive on the main actor, the
    // final 1 before the completion. The returned handle may be dropped: the export goes on and
    // still completes (drop it after cancel() to abandon it). Thread: any.
    static std::shared_ptr<VideoExporter> start(VideoExportPlan plan, Progress progress, Completion completion);

    // Stops the export at its next frame or sound block; the completion gets CancellationError
    // once every stage has stopped and the working file is gone. Thread: any.
    void cancel();
    // True until the completion has been posted. Thread: any.
    bool isRunning() const { return running_.load(); }

    VideoExporter(const VideoExporter&) = delete;
    VideoExporter& operator=(const VideoExporter&) = delete;

private:
    VideoExporter() = default;

    CancellationToken cancel_;
    std::atomic<bool> running_{true};
};

}  // namespace capture::app
