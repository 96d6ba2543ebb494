#pragma once
// Where a recorded window is now, in the window system's pixels, asked each time so that a window
// its manager moves or resizes is followed. The window system's implementation comes from
// WindowSystem.h (on X11, X11/X11WindowFollower.h). Thread: the one that made it.

#include <cstdint>
#include <optional>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::platform {

class WindowFollower {
public:
    virtual ~WindowFollower() = default;
    // The window followed (its top-level).
    virtual uint32_t window() const = 0;
    // Its outer rectangle in root pixels; nothing when the window is gone or the display cannot
    // be reached.
    virtual std::optional<Rect> currentPixels() = 0;
};

}  // namespace capture::platform
