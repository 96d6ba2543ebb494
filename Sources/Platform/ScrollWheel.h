#pragma once
// What automatic scrolling needs of the window system: whether it may post wheel input at all,
// the windows in their real stacking order (to tell which one lies under a point), and one wheel
// notch down at a point, the pointer put back where it was afterwards. Only wheel buttons are ever
// sent: never keys, never clicks.

#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "Platform/ScreenService.h"

namespace capture::platform {

class ScrollWheel {
public:
    virtual ~ScrollWheel() = default;
    // Whether wheel input can be posted (the XTEST extension on X11).
    virtual bool available() = 0;
    // On-screen windows front to back, managed and unmanaged alike, in the server's stacking
    // order; empty when the list cannot be read. `managed` is false only for override-redirect
    // windows (popups, overlays), also where no window manager runs.
    virtual std::vector<WindowInfo> windows() = 0;
    // `notches` wheel steps down (content moves up) at `pixel` (root pixels, origin top left),
    // then the pointer goes back. False when nothing could be sent.
    virtual bool scrollDown(Point pixel, int notches) = 0;
};

}  // namespace capture::platform
