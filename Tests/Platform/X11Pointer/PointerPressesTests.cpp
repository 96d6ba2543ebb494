// Presses anywhere on the X server reach the watch without taking them from the window clicked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

#include "Platform/X11/X11PointerPresses.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done()) return true;  // asked once per turn: a check may consume what it looks for
        if (t.elapsed() >= ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

struct Client {
    Display* d = XOpenDisplay(nullptr);
    ~Client() {
        if (d) XCloseDisplay(d);
    }
    Window window(int x, int y) {
        XSetWindowAttributes a;
        a.override_redirect = True;
        a.event_mask = ButtonPressMask;
        const Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, 200, 150, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(d, w);
        XSync(d, False);
        return w;
    }
    void click(int x, int y, unsigned button) {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
        XSync(d, False);
    }
    // Whether the window got a button press of its own (nobody grabbed it away).
    bool pressed(Window w) {
        XSync(d, False);
        XEvent e;
        bool got = false;
        while (XPending(d) > 0) {
            XNextEvent(d, &e);
            if (e.type == ButtonPress && e.xbutton.window == w) got = true;
        }
        return got;
    }
};

TEST(X11PointerPresses, LeftAndRightPressesAnywhereComeWithTheWindowsUnderThePointer) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    Client other;
    ASSERT_NE(other.d, nullptr);
    const Window target = other.window(300, 300);

    capture::platform::X11PointerPresses presses;
    std::vector<std::vector<unsigned long>> seen;
    ASSERT_TRUE(presses.start([&](const std::vector<unsigned long>& windows) { seen.push_back(windows); }));
    EXPECT_TRUE(presses.watching());

    other.click(350, 350, 1);
    ASSERT_TRUE(waitFor([&] { return seen.size() == 1; }));
    EXPECT_NE(std::find(seen[0].begin(), seen[0].end(), target), seen[0].end());
    EXPECT_TRUE(waitFor([&] { return other.pressed(target); })) << "the window still got its click";

    other.click(350, 350, 2);  // the middle button is not watched
    other.click(5, 5, 3);      // the right one over the bare root
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(std::find(seen[1].begin(), seen[1].end(), target), seen[1].end());

    presses.stop();
    EXPECT_FALSE(presses.watching());
    other.click(350, 350, 1);
    waitFor([] { return false; }, 300);
    EXPECT_EQ(seen.size(), 2u) << "nothing after stop";
    XDestroyWindow(other.d, target);
    XSync(other.d, False);
}

}  // namespace
