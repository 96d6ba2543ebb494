#pragma once
// Whether this process can read the screen on X11. Nothing is granted per application: the screen
// is readable exactly when a display connection opens and the root window can be read back. A
// Wayland-only session offers no X11 display, so there is nothing we can read.

#include "Platform/ScreenAccess.h"

namespace capture::platform {

// Reads $DISPLAY and $WAYLAND_DISPLAY at each call, opens the display, grabs 1×1 of the root.
class X11ScreenAccessProbe : public ScreenAccessProbe {
public:
    ScreenAccess check() override;
};

}  // namespace capture::platform
