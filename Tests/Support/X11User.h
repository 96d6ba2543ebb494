#pragma once
// The test's hands on a private X server: pointer and keys through XTest from a client of its
// own, with the Qt event loop kept running while they act and while a test waits.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <QApplication>

#include "Support/EventLoopWait.h"
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace capture::test {

class X11User {
public:
    // `pause` is how long each action lets the application react.
    explicit X11User(int pause = 30) : d_(XOpenDisplay(nullptr)), pause_(pause) {}
    ~X11User() {
        if (d_) XCloseDisplay(d_);
    }
    X11User(const X11User&) = delete;
    X11User& operator=(const X11User&) = delete;

    ::Display* display() const { return d_; }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
        XSync(d_, False);
        settleEvents(pause_);
    }
    void button(bool down) {
        XTestFakeButtonEvent(d_, 1, down, CurrentTime);
        XSync(d_, False);
        settleEvents(pause_);
    }
    void press(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(d_, sym);
        XTestFakeKeyEvent(d_, code, True, CurrentTime);
        XTestFakeKeyEvent(d_, code, False, CurrentTime);
        XSync(d_, False);
        settleEvents(2 * pause_);
    }
    // A drag across `area` as a user selects it: from 10 px inside its top-left corner, through its
    // middle, to 10 px inside its bottom-right one.
    void dragAcross(const QRect& area) {
        moveTo(area.left() + 10, area.top() + 10);
        button(true);
        moveTo(area.center().x(), area.center().y());
        moveTo(area.right() - 10, area.bottom() - 10);
        button(false);
    }
    // Whether this client could take the keyboard now (it gives it back at once).
    bool keyboardFree() {
        const int status =
            XGrabKeyboard(d_, DefaultRootWindow(d_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabSuccess) XUngrabKeyboard(d_, CurrentTime);
        XSync(d_, False);
        return status == GrabSuccess;
    }

private:
    ::Display* d_;
    int pause_;
};

// Shows a window and waits until it is on the screen. A window manager that has just started
// sometimes misses a first map (several servers starting at once make it likelier), so the
// window is shown again a few times before giving up.
inline bool showUntilExposed(QWidget& window) {
    auto exposed = [&] { return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed(); };
    window.show();
    if (waitForEvents(exposed, 3000)) return true;
    for (int attempt = 0; attempt < 6 && !exposed(); ++attempt) {
        window.hide();
        window.show();
        waitForEvents(exposed, 2000);
    }
    return exposed();
}

}  // namespace capture::test
