// A selection on a real X server: the overlays are override-redirect panels above everything, a
// full-screen window included; a drag and Return pressed through XTest hand the completion exactly
// the dragged rectangle in global points; the keyboard is held by the session while it is open
// and free again when it ends.
//
// These tests take the keyboard and move the pointer, which would disturb the other X11 tests
// running at the same time on the shared server; so they get a private server (Xvfb with
// openbox), started before the test program's Qt application connects to $DISPLAY.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Capture/Selection/OverlayPool.h"
#include "BriskletCapture/Capture/Selection/QtSelectionOverlays.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "Platform/Qt/QtScheduler.h"
#include "Platform/X11/X11KeyboardGrab.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace capture;
using namespace capture::app;

namespace {

// Static: made before main() opens the Qt application, gone after it closed.
capture::test::ProcessX11Server privateServer("1920x1080");

bool waitFor(const std::function<bool()>& done, int ms = 4000) { return test::waitForEvents(done, ms); }
void settle(int ms = 120) { test::settleEvents(ms); }
struct User : test::X11User {
    User() : X11User(30) {}
};

class X11Selection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(user.display());
        pool = std::make_unique<OverlayPool>(std::make_shared<platform::QtScheduler>(),
                                             OverlayPool::qtScreens, Theme::translucencyAvailable());
        pool->warmUp();
    }
    void TearDown() override {
        session.reset();
        pool.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenSource::reset();
    }

    void open(ScreenSelection::Options options) {
        SelectionEnvironment env = SelectionEnvironment::standard(pool.get());
        session = ScreenSelection::create(
            std::move(options),
            [this](std::optional<ScreenSelection::Result> r) {
                ++completions;
                result = r;
            },
            env);
        session->show();
        ASSERT_TRUE(waitFor([&] {
            for (OverlayPanel* p : pool->panels())
                if (!OverlayPool::isOnScreen(*p)) return false;
            return !pool->panels().empty();
        }));
        settle();
    }

    User user;
    std::unique_ptr<OverlayPool> pool;
    std::shared_ptr<ScreenSelection> session;
    int completions = 0;
    std::optional<ScreenSelection::Result> result;
};

}  // namespace

TEST_F(X11Selection, ADragAndReturnGiveExactlyTheDraggedRectangle) {
    user.moveTo(30, 30);
    ScreenSelection::Options o;
    o.adjust = true;
    open(o);
    EXPECT_TRUE(ScreenSelection::active());
    EXPECT_FALSE(user.keyboardFree());  // the session holds the keyboard

    user.moveTo(100, 200);
    user.button(true);
    user.moveTo(250, 300);
    user.moveTo(500, 450);
    user.button(false);
    ASSERT_TRUE(waitFor([&] { return session->phase() == ScreenSelection::Phase::adjusting; }));

    user.press(XK_Return);
    ASSERT_TRUE(waitFor([&] { return completions == 1; }));
    ASSERT_TRUE(result && result->isRegion());
    const double top = ScreenSource::displays().front().frame.maxY();  // the primary's top, y up
    EXPECT_EQ(result->rect(), Rect(100, top - 450, 400, 250));
    EXPECT_FALSE(ScreenSelection::active());
    EXPECT_TRUE(user.keyboardFree());
    for (OverlayPanel* p : pool->panels()) EXPECT_FALSE(OverlayPool::isOnScreen(*p));
}

TEST_F(X11Selection, EscapeCancelsAndGivesTheKeyboardBack) {
    open({});
    EXPECT_FALSE(user.keyboardFree());
    user.press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return completions == 1; }));
    EXPECT_FALSE(result);
    EXPECT_TRUE(user.keyboardFree());

    // The next selection borrows the same panels and takes the keyboard again.
    const std::vector<OverlayPanel*> panels = pool->panels();
    completions = 0;
    open({});
    EXPECT_EQ(pool->panels(), panels);
    EXPECT_FALSE(user.keyboardFree());
    session->finish(std::nullopt);
    EXPECT_TRUE(user.keyboardFree());
}

TEST_F(X11Selection, OverlaysAreOverrideRedirectAndLieAboveAFullScreenWindow) {
    ::Display* d = user.display();
    const ::Window root = DefaultRootWindow(d);
    // A managed window, then asked to be full-screen as a player would ask (EWMH).
    const ::Window full = privateServer.server.makeWindow(
        capture::test::X11TestServer::window(0, 0, 640, 480, 0x2040e0).title("Player"));
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = full;
    request.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1;  // add
    request.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
    request.xclient.data.l[3] = 1;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(d, False);
    auto topLevel = [&](::Window w) {
        for (;;) {
            ::Window r = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(d, w, &r, &parent, &children, &n)) return w;
            if (children) XFree(children);
            if (parent == root || parent == 0) return w;
            w = parent;
        }
    };
    ASSERT_TRUE(waitFor([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(d, full, &attributes) && attributes.map_state == IsViewable &&
               attributes.width > 640;  // the manager made it full-screen
    }));

    open({});
    std::vector<::Window> order;  // bottom to top
    {
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        ASSERT_TRUE(XQueryTree(d, root, &r, &parent, &children, &n));
        order.assign(children, children + n);
        XFree(children);
    }
    auto position = [&](::Window w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    const auto fullAt = position(topLevel(full));
    for (OverlayPanel* p : pool->panels()) {
        const auto window = ::Window(p->windowNumber());
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
        EXPECT_TRUE(attributes.override_redirect);
        EXPECT_GT(position(window), fullAt);
        EXPECT_TRUE(ChromeWindows::contains(uint32_t(window)));
    }
    session->finish(std::nullopt);
    XDestroyWindow(d, full);
    XSync(d, False);
}
