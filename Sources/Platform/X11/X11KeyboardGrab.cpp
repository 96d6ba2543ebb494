#include "Platform/X11/X11KeyboardGrab.h"

#include <X11/Xlib.h>

#include "Platform/X11/QtX11Connection.h"

namespace capture::platform {

X11KeyboardGrab::~X11KeyboardGrab() {
    release();
}

bool X11KeyboardGrab::grab(uint64_t window) {
    Display* display = x11Display();
    if (!display || window == 0) return false;
    // Qt's requests (the map of the window among them) must reach the server before the grab, or
    // the window is not viewable yet when the server looks.
    XSync(display, False);
    const int status = XGrabKeyboard(display, static_cast<::Window>(window), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) held_ = true;
    return status == GrabSuccess;
}

void X11KeyboardGrab::release() {
    if (!held_) return;
    held_ = false;
    Display* display = x11Display();
    if (!display) return;
    XUngrabKeyboard(display, CurrentTime);
    XFlush(display);
}

}  // namespace capture::platform
