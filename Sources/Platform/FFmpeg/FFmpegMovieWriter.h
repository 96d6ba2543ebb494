#pragma once
// One movie file written with libavformat: an H.264 video stream from x264 (BGRA frames converted
// to yuv420p with the BT.709 matrix — our own pass at the movie's size, libswscale told the matrix
// when fitting, since it uses BT.601 unless told — and tagged BT.709)
// and any number of AAC audio streams (48 kHz stereo, fed through a FIFO in the encoder's frame
// size). The movie header goes before the media data, so the file plays while it downloads.
//
// Times are nanoseconds from the movie's start. Frames of another size than the movie are fitted
// whole, centred on black. The calls block while they encode: the recording writer makes them on
// its encoder thread, never the UI thread.
//
// Thread: one at a time (the owner's), except convertVideo and convertVideoRows, which may run beside
// the others.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "CaptureCore/Recording/EncoderSettings.h"
#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Shared/Imaging/Image.h"

extern "C" {
struct AVFrame;
}

namespace capture::platform {

// `code`: FFmpeg's error number (AVERROR, a negated errno for the system's reasons) when a library
// call gave one, else 0; the editor turns it into words of its own.
struct MovieWriterError : std::runtime_error {
    explicit MovieWriterError(const std::string& what, int code = 0) : std::runtime_error(what), code(code) {}
    // The errno behind the failure (ENOSPC when the disk is full), 0 for FFmpeg's own codes.
    int systemError() const { return code < 0 && code > -4096 ? -code : 0; }
    int code = 0;
};

// A frame's colour as limited-range BT.709 4:2:0 planes of its own size (both sides even): luma per
// pixel, chroma from the average of each 2 × 2 block. The fourth byte is never read (alpha or
// padding alike: the movie has none). What writeVideo uses for frames of the movie's size; one
// pass, on the calling thread, several times quicker than libswscale's general path with its
// slice threads to wake.
void convertToBT709(const Image& frame, uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v, int vStride);
// The same from BGRA rows `bytesPerRow` apart, `height` of them (even, or the last is left out).
void convertToBT709(const uint8_t* pixels, size_t bytesPerRow, int width, int height, uint8_t* y, int yStride,
                    uint8_t* u, int uStride, uint8_t* v, int vStride);

class FFmpegMovieWriter {
public:
    struct Configuration {
        std::string path;
        RecordingFileFormat container = RecordingFileFormat::mp4;
        EncoderSettings video;
        int audioTracks = 0;
        int64_t audioBitrate = RecordingEncoding::trackAudioBitrate;
        // At most this many x264 frame threads (0: as many as the settings' rule for the machine
        // gives). Work that need not keep pace with a clock caps them: each thread holds frames of
        // its own, hundreds of megabytes at 1080p, for speed it does not need.
        int maximumEncoderThreads = 0;
        // x264's look-ahead decides frame types on the thread that hands it frames instead of its
        // own thread a few frames ahead: the same decisions, bframes + 1 fewer frames held (some
        // 30 MB at 1080p), a little more work on the caller's thread.
        bool lookaheadOnCallersThread = false;
        // x264's look-ahead in frames (how far its rate control and frame types see ahead; -1: the
        // preset's own). Each is an input frame with its quarter-size copies held until it is
        // encoded: some 5 MB at 1080p.
        int lookaheadFrames = -1;
        // Tests: a packet that would take the media written past this many bytes fails with
        // ENOSPC, as on a disk that filled up, and so does every one after it (-1: no limit).
        int64_t writeLimitBytes = -1;
        // A working movie that plays at every moment: written as fragments of a quarter second, each
        // handed to the kernel as it is made, after FragmentedMovie's reservation; finish() then
        // gives it its index in front (FragmentedMovie::makeIndexed). The file is locked while
        // it is written, so a start-up recovery leaves it alone.
        bool fragmented = false;
        // Exactly this many x264 frame threads when above 0, whatever the settings' rule gives (work
        // that is measured against the ffmpeg tool, which lets x264 take every processor).
        int encoderThreads = 0;
        // The settings' peak rate and buffer bound the bit rate as it goes (a recording: a busy
        // screen must not balloon a take nor fall behind the clock). Without, x264 holds the
        // average over the whole movie only, as an export asks: the same size of file, and x264's
        // threads no longer wait on one another's row-by-row rate control (a sixth of a 4K
        // export's time).
        bool boundedPeakRate = true;
    };

    // Creates the file and opens the encoders; MovieWriterError when any of it fails (nothing is
    // left at the path then).
    explicit FFmpegMovieWriter(const Configuration& configuration);
    ~FFmpegMovieWriter();  // an unfinished movie is closed as it is; the caller deletes the file
    FFmpegMovieWriter(const FFmpegMovieWriter&) = delete;
    FFmpegMovieWriter& operator=(const FFmpegMovieWriter&) = delete;

    int width() const;
    int height() const;
    // The encoder's H.264 profile as FFmpeg numbers it (FF_PROFILE_H264_HIGH …).
    int profile() const;

    // `pts` must grow from frame to frame. MovieWriterError when encoding or writing fails.
    void writeVideo(const Image& frame, int64_t ptsNanoseconds);

    // A frame converted ahead of its writing: 4:2:0 at the movie's size, fitted as writeVideo fits.
    // The conversion of one frame then runs while the encoder works on the ones before, and a frame
    // waiting to be written holds less than half the memory of its BGRA pixels (and none of the
    // screen's shared segments). Copies share one picture, which is reused once they are all gone
    // (a decoded one goes back to its decoder).
    class Picture {
    public:
        explicit operator bool() const { return bool(frame_); }

    private:
        friend class FFmpegMovieWriter;
        std::shared_ptr<AVFrame> frame_;
    };
    // Thread: one caller at a time, which may run beside the one writing. Empty for a null image;
    // MovieWriterError when no memory is to be had.
    Picture convertVideo(const Image& frame);
    // Draws row `y` of a frame: `width` BGRA pixels.
    using RowPainter = std::function<void(int y, uint32_t* row)>;
    // As convertVideo, for a frame of the movie's size drawn a row at a time: each band of rows is
    // converted as soon as it is drawn, so no whole BGRA frame is held or read back from memory.
    // Empty when `width` × `height` is not the movie's size (convertVideo fits any other).
    // Thread: as convertVideo.
    Picture convertVideoRows(int width, int height, const RowPainter& paint);
    // A decoded frame written as it stands, when it already is what the encoder takes: 4:2:0 of the
    // movie's size, limited range, with the BT.709 matrix or none stated (which the conversion to
    // BGRA reads as BT.709 too), so the file shows what the round trip through BGRA would have
    // given. Its planes are shared, not copied; its frame type and side data stay behind, so x264
    // chooses its own frames. Empty for any other frame. Thread: any, beside the others.
    Picture asDecoded(const AVFrame* decoded) const;
    // As writeVideo(Image); the same picture may be written again (the last frame, repeated).
    void writeVideo(const Picture& picture, int64_t ptsNanoseconds);
    // Interleaved float samples of any rate and channel count; they are laid on the track's own
    // sample clock at `pts` (the time before the first buffer and any gap are filled with silence,
    // an overlap is cut).
    void writeAudio(int track, const float* interleaved, int frames, int sampleRate, int channels,
                    int64_t ptsNanoseconds);
    // Silence on the track up to `untilNanoseconds`, where no sound reaches that far yet: a source
    // that sends nothing (a sound server while nothing plays) still has a track that keeps pace.
    void padAudio(int track, int64_t untilNanoseconds);
    // Drains the encoders and writes the index (a fragmented movie gets it in front); the movie is
    // complete only after this. MovieWriterError when encoding or indexing fails. With
    // `endNanoseconds` (≥ 0) the movie ends there: the last frame lasts until then and every sound
    // track is filled with silence up to it. After a failed write nothing more is encoded: the
    // movie is closed with what was written.
    void finish(int64_t endNanoseconds = -1);
    // Where the picture written so far ends, in nanoseconds: the end given to finish(); before
    // that, or after a failed write, where the written samples' durations end, moved by the
    // encoder's delay for B-frames (as a reader of the movie takes it).
    int64_t videoEnd() const;

private:
    void drainForFinish(int64_t endNanoseconds);
    // A free picture of the movie's size from those made so far, or a new one. The caller holds
    // the lock of the pictures ahead.
    Picture takePicture();

    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace capture::platform
