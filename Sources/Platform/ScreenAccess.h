#pragma once
// Whether this process can read the screen, asked of the window system (WindowSystem.h; on X11,
// X11/X11ScreenAccessProbe.h).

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

}  // namespace capture::platform
