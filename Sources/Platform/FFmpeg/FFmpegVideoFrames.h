#pragma once
// The pictures of one video stream as a player shows them, for a renderer that walks a movie
// forwards once: frameAt(t) is the latest frame whose time is not after t (or the first frame,
// for a time before it). Decoding starts at the key frame before the first time asked for and goes
// forwards only; a frame is converted to upright BGRA only when it is asked for, so frames that a
// faster speed skips cost their decoding alone, and a frame shown twice is converted once.
// decodedAt(t) gives the same frame as the decoder made it, so a renderer can convert it on
// another thread (Converter) or hand it to the encoder as it is.
//
// Thread: one at a time (the owner's); each Converter on one thread at a time, any thread.

#include <memory>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Imaging/Image.h"

extern "C" {
struct AVFrame;
}

namespace capture::platform {

class FFmpegVideoFrames {
public:
    // A decoded frame shared rather than copied: its planes stay the decoder's, which reuses them
    // once every copy is gone. Stored as the stream keeps it (not turned).
    using Decoded = std::shared_ptr<const AVFrame>;

    // Decoded frames into upright BGRA. It keeps the scaler for the last size and format it met,
    // so each thread that converts has one of its own.
    class Converter {
    public:
        // Turned clockwise by `rotation` degrees; memory from `pool` when one is given.
        explicit Converter(int rotation, std::shared_ptr<ImageBufferPool> pool = {});
        ~Converter();
        Converter(const Converter&) = delete;
        Converter& operator=(const Converter&) = delete;
        // MovieWriterError when the frame cannot be converted.
        Image convert(const AVFrame* frame);

    private:
        struct State;
        std::unique_ptr<State> s_;
    };

    // The stream `stream` of the movie at `path`, decoded from the key frame at or before
    // `fromSeconds` (on the file's own time line), turned clockwise by `rotation` degrees.
    // Converted frames take their memory from `pool` when one is given. MovieWriterError when the
    // movie or its decoder cannot be opened.
    FFmpegVideoFrames(const std::string& path, int stream, double fromSeconds, int rotation,
                      std::shared_ptr<ImageBufferPool> pool = {});
    ~FFmpegVideoFrames();
    FFmpegVideoFrames(const FFmpegVideoFrames&) = delete;
    FFmpegVideoFrames& operator=(const FFmpegVideoFrames&) = delete;

    // Times (seconds on the file's time line) must not decrease from call to call. None once the
    // movie holds no frame at all. MovieWriterError when a frame cannot be converted.
    std::optional<Image> frameAt(double seconds);
    // The frame frameAt(seconds) would give, as it was decoded; null once the movie holds no frame.
    // The same rule for the times.
    Decoded decodedAt(double seconds);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace capture::platform
