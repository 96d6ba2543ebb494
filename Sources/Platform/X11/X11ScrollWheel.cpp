#include "Platform/X11/X11ScrollWheel.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11Windows.h"

namespace capture::platform {

namespace {
// The core protocol's wheel: button 4 scrolls up, 5 down.
constexpr unsigned kWheelDown = 5;
}  // namespace

X11ScrollWheel::X11ScrollWheel() = default;
X11ScrollWheel::~X11ScrollWheel() = default;

X11Display* X11ScrollWheel::display() {
    if (!opened_) {
        opened_ = true;
        try {
            display_ = std::make_unique<X11Display>();
        } catch (...) {
            display_.reset();
        }
    }
    return display_.get();
}

bool X11ScrollWheel::available() {
    X11Display* x = display();
    if (!x) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(x->handle(), &event, &error, &major, &minor);
}

std::vector<WindowInfo> X11ScrollWheel::windows() {
    X11Display* x = display();
    if (!x) return {};
    std::vector<WindowInfo> list;
    try {
        list = X11Windows::list(*x);
    } catch (...) {
        return {};
    }
    std::unordered_map<uint32_t, size_t> depth;  // 0 is the frontmost child of the root
    {
        X11Display::ErrorTrap trap(*x);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x->handle(), x->root(), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) depth[uint32_t(children[i])] = count - 1 - i;
            if (children) XFree(children);
        }
        // Without a window manager no window is "managed": there an ordinary window is any that
        // is not override-redirect.
        for (WindowInfo& w : list) {
            if (w.managed) continue;
            XWindowAttributes a{};
            if (XGetWindowAttributes(x->handle(), w.topLevel, &a)) w.managed = !a.override_redirect;
        }
    }
    auto place = [&](const WindowInfo& w) {
        auto it = depth.find(w.topLevel);
        return it == depth.end() ? depth.size() : it->second;
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const WindowInfo& a, const WindowInfo& b) { return place(a) < place(b); });
    list.erase(std::remove_if(list.begin(), list.end(), [](const WindowInfo& w) { return !w.onScreen; }),
               list.end());
    return list;
}

bool X11ScrollWheel::scrollDown(Point pixel, int notches) {
    X11Display* x = display();
    if (!x || notches < 1 || !available()) return false;
    ::Display* d = x->handle();
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    const bool known = XQueryPointer(d, x->root(), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    XTestFakeMotionEvent(d, -1, int(std::lround(pixel.x)), int(std::lround(pixel.y)), CurrentTime);
    for (int i = 0; i < notches; ++i) {
        XTestFakeButtonEvent(d, kWheelDown, True, CurrentTime);
        XTestFakeButtonEvent(d, kWheelDown, False, CurrentTime);
    }
    // The pointer goes back to where the user left it.
    if (known) XTestFakeMotionEvent(d, -1, rootX, rootY, CurrentTime);
    XSync(d, False);
    return true;
}

}  // namespace capture::platform
