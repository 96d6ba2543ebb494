#pragma once
// Frames of a movie at increasing times, decoded in one forward pass (no seeking per frame): for
// each time the decoded frame nearest to it within a tolerance, scaled while converting to BGRA.
// Only the current and the next decoded frame are held, so memory does not grow with the movie.
//
// Thread: one at a time (the owner's).

#include <memory>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::platform {

class FFmpegFrameGenerator {
public:
    // MovieWriterError when the file is no movie with a video stream.
    explicit FFmpegFrameGenerator(const std::string& path);
    ~FFmpegFrameGenerator();

    Size sourceSize() const;
    double duration() const;
    // Frames come out at this size (the source's when never set).
    void setOutputSize(Size size);

    // The frame nearest `seconds` within `tolerance`; none when no frame lies that close (or the
    // movie ended). Times must not decrease from call to call.
    std::optional<Image> frame(double seconds, double tolerance);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace capture::platform
