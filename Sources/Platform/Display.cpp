#include "Platform/Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace capture::platform {

namespace {

bool xErrorSeen = false;

int recordError(Display*, XErrorEvent*) {
    xErrorSeen = true;
    return 0;
}

}  // namespace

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

bool screenCaptureAllowed() {
    if (displayName().empty()) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // Xlib's default handler would end the process on a refused request.
    xErrorSeen = false;
    auto previous = XSetErrorHandler(recordError);
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, 1, 1, AllPlanes, ZPixmap);
    XSync(display, False);
    const bool allowed = image != nullptr && !xErrorSeen;
    if (image) XDestroyImage(image);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return allowed;
}

}  // namespace capture::platform
