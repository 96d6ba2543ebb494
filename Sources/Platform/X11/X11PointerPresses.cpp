#include "Platform/X11/X11PointerPresses.h"

// Qt first: Xlib's macros (Bool, Status, None) break Qt's headers.
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace capture::platform {

X11PointerPresses::X11PointerPresses(std::string display) : name_(std::move(display)) {}

X11PointerPresses::~X11PointerPresses() {
    stop();
}

bool X11PointerPresses::start(Pressed pressed) {
    stop();
    Display* display = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
    if (!display) return false;
    int event = 0, error = 0, major = 2, minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
    display_ = display;
    pressed_ = std::move(pressed);
    notifier_ = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { read(); });
    return true;
}

void X11PointerPresses::stop() {
    if (notifier_) {
        notifier_->setEnabled(false);
        delete notifier_;
        notifier_ = nullptr;
    }
    if (display_) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    pressed_ = {};
}

void X11PointerPresses::read() {
    // The callback may stop the watch; keep what the loop needs.
    while (display_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode_) continue;
        if (!XGetEventData(display_, cookie)) continue;
        bool wanted = false;
        if (cookie->evtype == XI_RawButtonPress) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            wanted = raw->detail == Button1 || raw->detail == Button3;
        }
        XFreeEventData(display_, cookie);
        if (!wanted) continue;
        const std::vector<unsigned long> windows = windowsUnderPointer();
        if (Pressed pressed = pressed_) pressed(windows);
    }
}

std::vector<unsigned long> X11PointerPresses::windowsUnderPointer() const {
    std::vector<unsigned long> chain;
    Window at = DefaultRootWindow(display_);
    // Deep enough for any window manager's frames around a client's own windows.
    for (int depth = 0; depth < 16; ++depth) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        if (!XQueryPointer(display_, at, &root, &child, &rootX, &rootY, &x, &y, &buttons) || child == None)
            break;
        chain.push_back(child);
        at = child;
    }
    return chain;
}

}  // namespace capture::platform
