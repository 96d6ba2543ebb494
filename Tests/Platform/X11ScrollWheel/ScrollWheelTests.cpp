// The wheel input of automatic scrolling on the X server the test script starts: the windows in
// the order the server stacks them, and wheel notches that reach the window under the point while
// the pointer goes back where it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <functional>

#include "Platform/X11/X11ScrollWheel.h"
#include "Support/X11TestServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done()) return true;
        if (t.elapsed() >= ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

struct Client {
    Display* d = XOpenDisplay(nullptr);
    std::vector<Window> made;
    ~Client() {
        for (Window w : made) XDestroyWindow(d, w);
        if (d) XCloseDisplay(d);
    }
    Window window(int x, int y, bool overrideRedirect, long pid) {
        XSetWindowAttributes a;
        a.override_redirect = overrideRedirect;
        a.event_mask = ButtonPressMask;
        const Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, 300, 200, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapRaised(d, w);
        XSync(d, False);
        made.push_back(w);
        return w;
    }
    std::vector<unsigned> wheelButtons(Window w) {
        XSync(d, False);
        std::vector<unsigned> buttons;
        XEvent e;
        while (XPending(d) > 0) {
            XNextEvent(d, &e);
            if (e.type == ButtonPress && e.xbutton.window == w) buttons.push_back(e.xbutton.button);
        }
        return buttons;
    }
};

size_t indexOf(const std::vector<capture::platform::WindowInfo>& list, Window w) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == w) return i;
    return list.size();
}

}  // namespace

TEST(X11ScrollWheel, AnOverrideRedirectWindowAboveAnotherComesFirstAndTakesTheNotches) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    Client client;
    ASSERT_NE(client.d, nullptr);
    capture::platform::X11ScrollWheel wheel;
    ASSERT_TRUE(wheel.available()) << "Xvfb has XTEST";

    const Window below = client.window(700, 300, false, 31001);
    std::vector<capture::platform::WindowInfo> list;
    ASSERT_TRUE(waitFor([&] {
        list = wheel.windows();
        return indexOf(list, below) < list.size();
    })) << "the ordinary window is listed once mapped";
    // A popup over it: no window manager lists it, the server stacks it on top.
    const Window above = client.window(750, 350, true, 31002);
    ASSERT_TRUE(waitFor([&] {
        list = wheel.windows();
        return indexOf(list, above) < list.size();
    }));
    EXPECT_LT(indexOf(list, above), indexOf(list, below)) << "front to back as the server draws them";
    EXPECT_EQ(list[indexOf(list, above)].pid, std::optional<int64_t>(31002));
    // With or without a window manager, only the popup counts as not an ordinary window.
    EXPECT_FALSE(list[indexOf(list, above)].managed);
    EXPECT_TRUE(list[indexOf(list, below)].managed);

    XTestFakeMotionEvent(client.d, -1, 20, 30, CurrentTime);
    XSync(client.d, False);
    client.wheelButtons(above);
    ASSERT_TRUE(wheel.scrollDown(capture::Point{800, 400}, 2));
    std::vector<unsigned> buttons;
    ASSERT_TRUE(waitFor([&] {
        for (unsigned b : client.wheelButtons(above)) buttons.push_back(b);
        return buttons.size() >= 2;
    }));
    EXPECT_EQ(buttons, (std::vector<unsigned>{5, 5})) << "wheel-down notches only, no clicks";
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(client.d, DefaultRootWindow(client.d), &root, &child, &x, &y, &wx, &wy, &mask);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);
    EXPECT_TRUE(client.wheelButtons(below).empty()) << "the window beneath got nothing";
}

// Without a window manager the windows are the root's children: an ordinary one is still an
// ordinary window to scroll, a popup is not.
TEST(X11ScrollWheel, WithoutAWindowManagerPlainWindowsAreOrdinaryAndPopupsAreNot) {
    capture::test::X11TestServer server("800x600", false);
    const std::string previous = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", server.name().c_str(), 1);
    {
        Client client;
        ASSERT_NE(client.d, nullptr);
        capture::platform::X11ScrollWheel wheel;
        const Window plain = client.window(100, 100, false, 32001);
        const Window popup = client.window(150, 150, true, 32002);
        std::vector<capture::platform::WindowInfo> list;
        ASSERT_TRUE(waitFor([&] {
            list = wheel.windows();
            return indexOf(list, plain) < list.size() && indexOf(list, popup) < list.size();
        }));
        EXPECT_LT(indexOf(list, popup), indexOf(list, plain));
        EXPECT_TRUE(list[indexOf(list, plain)].managed);
        EXPECT_FALSE(list[indexOf(list, popup)].managed);
    }
    if (previous.empty())
        ::unsetenv("DISPLAY");
    else
        ::setenv("DISPLAY", previous.c_str(), 1);
}
