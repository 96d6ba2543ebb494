#pragma once
// Where a recorded window is now: its outer rectangle (border included) in root pixels, read from
// the server each time it is asked (XGetGeometry for the size, XTranslateCoordinates for the place
// on the root), so a window moved or resized by its manager is followed without listing every
// window. A window that is gone answers nothing; the stream reports its end on its own.
//
// Thread: the one that made it (its own X connection, opened on first use).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/WindowFollower.h"

namespace capture::platform {

class X11Display;

class X11WindowFollower final : public WindowFollower {
public:
    // `window`: the top-level (the manager's frame, or the window itself). `display` empty: $DISPLAY.
    explicit X11WindowFollower(uint32_t window, std::string display = {});
    ~X11WindowFollower() override;
    X11WindowFollower(const X11WindowFollower&) = delete;
    X11WindowFollower& operator=(const X11WindowFollower&) = delete;

    uint32_t window() const override { return window_; }
    // Nothing when the window is gone or the display cannot be opened.
    std::optional<Rect> currentPixels() override;

private:
    uint32_t window_;
    std::string displayName_;
    std::unique_ptr<X11Display> display_;
    bool unavailable_ = false;
};

}  // namespace capture::platform
