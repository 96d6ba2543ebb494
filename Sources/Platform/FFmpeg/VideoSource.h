#pragma once
// Platform/FFmpeg: movies read, written, converted and played over FFmpeg (library PlatformFFmpeg).
// A movie loaded once for editing, over libavformat: its video stream with displayed size and
// frame rate, and its audio tracks with their roles. A recording made with several audio sources
// keeps them apart in a separate-track movie beside it (the movie's file name + ".tracks.mov" in
// the recording-metadata folder); when asked, the audio comes from there, so system sound and
// microphone can be balanced apart. VideoComposer then describes the trimmed, retimed movie with
// its audio tracks as a VideoComposition (our own edit list), which the preview and the exporter
// read samples through.
//
//   VideoSource source = VideoSource::load(path, true);
//   VideoComposer::Built built = VideoComposer::build(source, map, settings, false);
//   std::optional<AudioMix> mix = built.audioMix(settings);
//
// Thread: any; load() and build() block on the file system, so the editor calls them from its
// task pool, never from the GUI thread.
// Errors: VideoFileError::empty (no video, no length, or a trim that misses the video);
// MovieReadError when FFmpeg cannot read the movie itself (its what() carries FFmpeg's English
// reason, for the log; the user reads MovieReadError::kMessage).

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaptureCore/Recording/VideoComposition.h"
#include "CaptureCore/Recording/VideoEditModel.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::platform {

// What an FFmpeg or system error number comes down to for the person using the file: the few
// reasons worth telling apart. `code` is an AVERROR (a negated errno for the system's reasons) or
// a plain errno; 0 and anything else is `other`.
enum class MovieErrorReason { damaged, missing, permission, diskFull, unsupported, other };
MovieErrorReason movieErrorReason(int code);

// FFmpeg's own failure to read the movie, with its explanation.
// `detail` is the library's or the system's own text, for the log; `code` is FFmpeg's error number
// (AVERROR, a negated errno for the system's reasons) when there is one, else 0.
class MovieReadError : public std::runtime_error {
public:
    static constexpr const char* kMessage = "동영상을 읽지 못했어요.";
    explicit MovieReadError(const std::string& detail, int code = 0)
        : std::runtime_error("동영상을 읽지 못했어요: " + detail), code_(code) {}
    int code() const { return code_; }

private:
    int code_ = 0;
};

// One stream's place on its file's time line, in ticks of 1/600 s.
struct StreamRange {
    int64_t start = 0;
    int64_t duration = 0;
};

struct VideoAudioSource {
    std::string path;  // the movie or its separate-track movie
    int streamIndex = -1;
    StreamRange range;
    AudioTrackRole role = AudioTrackRole::mixed;
};

struct VideoSource {
    std::string path;  // the movie that was opened (never the separate-track movie)
    int videoStream = -1;
    StreamRange videoRange;
    int rotation = 0;    // clockwise degrees from the display matrix
    double duration = 0; // seconds; finite and above 0
    Size pixelSize;      // as displayed: the stored size turned by the display matrix
    int64_t fps = 30;
    // The tracks an edit can use: a movie may hold hundreds, and each one played costs a decoder.
    static constexpr size_t kMaxAudioTracks = 16;
    std::vector<VideoAudioSource> audio;  // a track's position here is its EditorAudioTrack id
    int audioTracksLeftOut = 0;           // audio tracks past the first kMaxAudioTracks
    bool usesSeparateAudio = false;

    // The movie at `path`; with `separateAudio`, its separate-track movie's audio when that
    // exists and has any (a missing or unreadable one is no error: the movie's own audio is used).
    static VideoSource load(const std::string& path, bool separateAudio);
    // One track per audio source: id = position, its role, original volume 1.
    std::vector<EditorAudioTrack> defaultAudioSettings() const;
};

namespace VideoComposer {

struct Built {
    VideoComposition composition;
    // The composition's audio tracks, in source order, each with its source's id.
    const std::vector<CompositionAudioTrack>& audioTracks() const { return composition.audio; }
    std::optional<AudioMix> audioMix(const std::vector<EditorAudioTrack>& settings) const {
        return capture::audioMix(composition, settings);
    }
};

// The source's trimmed part from 0, retimed by the map's speed, with the audio tracks the
// settings leave audible (all of them with `includeSilent`); a track without a setting plays
// at its original volume.
Built build(const VideoSource& source, const VideoTimeMap& map, const std::vector<EditorAudioTrack>& audio,
            bool includeSilent);

}  // namespace VideoComposer

}  // namespace capture::platform
