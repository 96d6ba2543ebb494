#include "Platform/X11/Display.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace capture::platform {

std::string displayName() {
    const char* d = std::getenv("DISPLAY");
    return d ? std::string(d) : std::string();
}

bool x11DisplayAvailable() {
    if (displayName().empty()) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

}  // namespace capture::platform
