#pragma once
// The pictures of one video stream as a player shows them, for a renderer that walks a movie
// forwards once: frameAt(t) is the latest frame whose time is not after t (or the first frame,
// for a time before it). Decoding starts at the key frame before the first time asked for and goes
// forwards only; a frame is converted to upright BGRA only when it is asked for, so frames that a
// faster speed skips cost their decoding alone, and a frame shown twice is converted once.
//
// Thread: one at a time (the owner's).

#include <memory>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::platform {

class FFmpegVideoFrames {
public:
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

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace capture::platform
