#pragma once
// Finding the application's windows on a test X server by their title, and pressing key chords
// and clicking there, for the tests that drive the real binary. Include after Qt's headers (Xlib's macros
// break them).

#include <QPoint>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "Support/X11User.h"

namespace capture::test {

// Keys held together, pressed in order and let go in reverse.
inline void chord(::Display* d, std::initializer_list<KeySym> keys) {
    std::vector<KeyCode> codes;
    for (KeySym k : keys) codes.push_back(XKeysymToKeycode(d, k));
    for (KeyCode c : codes) XTestFakeKeyEvent(d, c, True, CurrentTime);
    for (auto c = codes.rbegin(); c != codes.rend(); ++c) XTestFakeKeyEvent(d, *c, False, CurrentTime);
    XSync(d, False);
    settleEvents(150);
}

// A left click at a point of the screen, and a quarter second for the application to answer it.
inline void click(::Display* d, QPoint at) {
    XTestFakeMotionEvent(d, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    settleEvents(250);
}

inline std::string windowName(::Display* d, ::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

struct FoundWindow {
    ::Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// While the window tree is walked, a window may go away (an overlay closing, a tool tip): Xlib's
// default handler would end the test over an error about it. Held by the outermost walk only.
class VanishingWindowsAllowed {
public:
    explicit VanishingWindowsAllowed(::Display* d) : d_(d) {
        XSync(d_, False);
        previous() = XSetErrorHandler(handle);
    }
    ~VanishingWindowsAllowed() {
        XSync(d_, False);
        XSetErrorHandler(previous());
    }
    VanishingWindowsAllowed(const VanishingWindowsAllowed&) = delete;
    VanishingWindowsAllowed& operator=(const VanishingWindowsAllowed&) = delete;

private:
    static XErrorHandler& previous() {
        static XErrorHandler handler = nullptr;
        return handler;
    }
    static int handle(::Display* d, XErrorEvent* error) {
        if (error->error_code == BadWindow) return 0;
        return previous() ? previous()(d, error) : 0;
    }
    ::Display* d_;
};

namespace detail {

inline std::optional<FoundWindow> findWindow(::Display* d, ::Window w, const std::string& title) {
    if (windowName(d, w) == title) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
            FoundWindow f{w, 0, 0, a.width, a.height};
            ::Window child = 0;
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &f.x, &f.y, &child);
            return f;
        }
    }
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return std::nullopt;
    std::optional<FoundWindow> found;
    for (unsigned i = 0; i < n && !found; ++i) found = findWindow(d, kids[i], title);
    if (kids) XFree(kids);
    return found;
}

}  // namespace detail

// The mapped window named `title` below `w`, with its place on the root window.
inline std::optional<FoundWindow> findWindow(::Display* d, ::Window w, const std::string& title) {
    VanishingWindowsAllowed allowed(d);
    return detail::findWindow(d, w, title);
}

// The titles of every mapped window below `w`, in stacking order, top-level frames and their
// clients alike (a title shows once for each window that carries it).
inline void viewableTitles(::Display* d, ::Window w, std::vector<std::string>& out) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
        const std::string name = windowName(d, w);
        if (!name.empty()) out.push_back(name);
    }
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
    for (unsigned i = 0; i < n; ++i) viewableTitles(d, kids[i], out);
    if (kids) XFree(kids);
}

inline std::vector<std::string> viewableTitles(::Display* d) {
    std::vector<std::string> out;
    VanishingWindowsAllowed allowed(d);
    viewableTitles(d, DefaultRootWindow(d), out);
    return out;
}

// Lays a picture on the root window as its background: one colour with, when `shape` has a width,
// a rectangle (or an ellipse inside it) of another. Synchronous.
struct RootShape {
    int x = 0, y = 0, width = 0, height = 0;
    unsigned long rgb = 0;
    bool ellipse = false;
};
inline void paintRoot(::Display* d, unsigned long ground, const RootShape& shape = {}) {
    const int screen = DefaultScreen(d);
    const ::Window root = RootWindow(d, screen);
    const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    Pixmap pixmap = XCreatePixmap(d, root, unsigned(w), unsigned(h), unsigned(DefaultDepth(d, screen)));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    XSetForeground(d, gc, ground);
    XFillRectangle(d, pixmap, gc, 0, 0, unsigned(w), unsigned(h));
    if (shape.width > 0) {
        XSetForeground(d, gc, shape.rgb);
        if (shape.ellipse)
            XFillArc(d, pixmap, gc, shape.x, shape.y, unsigned(shape.width), unsigned(shape.height), 0, 360 * 64);
        else
            XFillRectangle(d, pixmap, gc, shape.x, shape.y, unsigned(shape.width), unsigned(shape.height));
    }
    XFreeGC(d, gc);
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XClearWindow(d, root);
    XFreePixmap(d, pixmap);
    XSync(d, False);
}

}  // namespace capture::test
