#pragma once
// Whether this process can read the screen. On X11 nothing is granted per application: the screen
// is readable exactly when a display connection opens and the root window can be read back. A
// Wayland-only session offers no X11 display, so there is nothing we can read.

#include <string>

namespace capture::platform {

struct ScreenAccess {
    bool allowed = false;
    // Korean, for the user: why the screen cannot be read; empty when allowed.
    std::string reason;
};

class ScreenAccessProbe {
public:
    virtual ~ScreenAccessProbe() = default;
    // Never prompts and never keeps a connection open.
    virtual ScreenAccess check() = 0;
};

// Reads $DISPLAY and $WAYLAND_DISPLAY at each call, opens the display, grabs 1×1 of the root.
class X11ScreenAccessProbe : public ScreenAccessProbe {
public:
    ScreenAccess check() override;
};

}  // namespace capture::platform
