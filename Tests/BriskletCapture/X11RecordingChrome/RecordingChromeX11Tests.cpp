// The recording chrome on a private X server, read back from the root window as the recording
// stream would see it: while recording, the bar stands beside the area and no overlay pixel lies
// inside it, with a compositing manager and without one; first with the panels in this process,
// then through the real application recording a remembered region.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include <QApplication>
#include <QWidget>

#include "BriskletCapture/Recording/Chrome/FloatingControls.h"
#include "BriskletCapture/Recording/Chrome/RecordingBar.h"
#include "BriskletCapture/Recording/Chrome/RecordingOverlay.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/Settings/RectString.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/TempDir.h"
#include "Support/X11App.h"
#include "Support/X11Compositor.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

using namespace capture;
using namespace capture::app;
using capture::test::X11TestServer;

namespace {

test::ProcessX11Server privateServer("1280x800");

constexpr unsigned long kBack = 0x3070c0;

struct Rgb {
    int r, g, b;
};
Rgb rgb(unsigned long p) {
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

// The top-level window below the root that holds `w` (the manager's frame for a managed one).
::Window topLevel(::Display* d, ::Window w) {
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) return w;
        if (children) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
}

// Index of a top-level window in the root's stacking order (bottom first); -1 when absent.
int stackIndex(::Display* d, ::Window top) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
    int index = -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == top) index = int(i);
    if (children) XFree(children);
    return index;
}

class X11RecordingChrome : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override {
        Theme::setTranslucencyOverride(std::nullopt);
        test::settleEvents(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
};

}  // namespace

TEST_P(X11RecordingChrome, WhileRecordingTheBarIsBesideTheAreaAndNoOverlayPixelIsInsideIt) {
    const bool managed = GetParam();
    X11TestServer& server = privateServer.server;
    ::Display* d = server.display();
    std::unique_ptr<test::X11Compositor> compositor;
    if (managed)
        compositor =
            std::make_unique<test::X11Compositor>(d, server.name(), std::vector<std::string>{"xcompmgr"});
    test::settleEvents(200);
    ASSERT_EQ(Theme::translucencyAvailable(), managed);

    // Short of the whole screen: the window manager would take an undecorated window that covers
    // it for a full-screen one and keep it above every floating panel.
    const ::Window desk = server.makeWindow(X11TestServer::window(0, 0, 1200, 760, kBack));
    // Qt's (300, 200)–(800, 500); y up from the bottom of the 800-point screen.
    const Rect area(300, 300, 500, 300);
    const QRect inside(300, 200, 500, 300);

    RecordingOverlay overlay(area, RecordingOverlay::Mode::region, std::nullopt);
    overlay.show();
    overlay.setPhase(RecordingOverlay::Phase::recording);
    RecordingBarModel model;
    FloatingControls bar(new RecordingBar(&model), FloatingControls::barKey, false, &defaults);
    bar.place(area);
    bar.panel()->orderFront();
    ASSERT_TRUE(test::waitForEvents(
        [&] {
            return server.viewable(static_cast<::Window>(bar.panel()->windowNumber())) &&
                   server.viewable(static_cast<::Window>(overlay.panels()[0]->windowNumber()));
        },
        5000));
    test::settleEvents(500);

    // The overlay: unmanaged, letting every pointer event through.
    ASSERT_EQ(overlay.panels().size(), 1u);
    const auto overlayWindow = static_cast<::Window>(overlay.panels()[0]->windowNumber());
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(d, overlayWindow, &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    int count = -1, ordering = 0;
    XRectangle* input = XShapeGetRectangles(d, overlayWindow, ShapeInput, &count, &ordering);
    if (input) XFree(input);
    EXPECT_EQ(count, 0);

    // The bar lies outside the area and above the overlay.
    const QRect barQt = bar.panel()->geometry();
    EXPECT_FALSE(barQt.intersects(inside)) << barQt.x() << "," << barQt.y();
    EXPECT_GT(stackIndex(d, topLevel(d, static_cast<::Window>(bar.panel()->windowNumber()))),
              stackIndex(d, overlayWindow));

    XImage* shot = XGetImage(d, server.root(), 0, 0, 1280, 800, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    auto pixel = [&](int x, int y) { return XGetPixel(shot, x, y) & 0xffffff; };
    int strays = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (pixel(x, y) != kBack) ++strays;
    EXPECT_EQ(strays, 0) << "overlay pixels inside the recorded area";

    // The red border just outside the area's left edge.
    const Rgb border = rgb(pixel(inside.left() - 1, 350));
    EXPECT_GT(border.r, 150);
    EXPECT_LT(border.g, 100);
    EXPECT_LT(border.b, 110);
    // Far from area and bar: dimmed with a compositor, untouched without one.
    const Rgb far = rgb(pixel(60, 60));
    if (managed) {
        EXPECT_NEAR(far.r, 0x30 * 0.6, 3);
        EXPECT_NEAR(far.g, 0x70 * 0.6, 3);
        EXPECT_NEAR(far.b, 0xc0 * 0.6, 3);
    } else {
        EXPECT_EQ(pixel(60, 60), kBack);
    }
    // The bar is drawn: its middle is neither the desk nor the dimmed desk.
    const Rgb mid = rgb(pixel(barQt.center().x(), barQt.center().y()));
    const Rgb dimmed{int(0x30 * 0.6), int(0x70 * 0.6), int(0xc0 * 0.6)};
    auto differs = [](Rgb a, Rgb b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40;
    };
    EXPECT_TRUE(differs(mid, rgb(kBack)) && differs(mid, dimmed)) << mid.r << "," << mid.g << "," << mid.b;
    XDestroyImage(shot);

    // The bar's empty part drags it, although no window manager moves an unmanaged window, and the
    // place is remembered.
    {
        test::X11User user(30);
        const QPoint grab(barQt.left() + 14, barQt.center().y());
        user.moveTo(grab.x(), grab.y());
        user.button(true);
        user.moveTo(grab.x() + 50, grab.y() + 30);
        user.moveTo(grab.x() + 100, grab.y() + 60);
        user.button(false);
        test::settleEvents(200);
        EXPECT_EQ(bar.panel()->geometry().topLeft(), barQt.topLeft() + QPoint(100, 60));
        EXPECT_EQ(bar.remembered(), std::optional<Point>(bar.panel()->frame().origin));
    }

    // Overlay panels made anew while the bar is up (the screens changed) go beneath it again.
    overlay.show();
    const auto remade = static_cast<::Window>(overlay.panels()[0]->windowNumber());
    ASSERT_TRUE(test::waitForEvents([&] { return server.viewable(remade); }, 5000));
    test::settleEvents(200);
    EXPECT_GT(stackIndex(d, topLevel(d, static_cast<::Window>(bar.panel()->windowNumber()))),
              stackIndex(d, remade));

    overlay.close();
    bar.panel()->orderOut();
    XDestroyWindow(d, desk);
    XSync(d, False);
    test::settleEvents(100);
}

TEST(X11RecordingOverlay, AManagerStartingWhileTheOverlayIsUpMakesItTranslucentAndKeepsTheAreaClear) {
    X11TestServer& server = privateServer.server;
    ::Display* d = server.display();
    ASSERT_FALSE(Theme::translucencyAvailable());
    const ::Window desk = server.makeWindow(X11TestServer::window(0, 0, 1200, 760, kBack));
    RecordingOverlay overlay(Rect(300, 300, 500, 300), RecordingOverlay::Mode::region, std::nullopt);
    overlay.show();
    overlay.setPhase(RecordingOverlay::Phase::recording);
    ASSERT_FALSE(overlay.panels()[0]->isTranslucent());
    const auto before = overlay.windowNumbers();
    {
        test::X11Compositor compositor(d, server.name(), {"xcompmgr"});
        ASSERT_TRUE(test::waitForEvents(
            [&] { return !overlay.panels().empty() && overlay.panels()[0]->isTranslucent(); }, 5000))
            << "the overlay was not made again for the compositing manager";
        EXPECT_NE(overlay.windowNumbers(), before);
        EXPECT_TRUE(overlay.panels()[0]->ignoresMouseEvents());
        test::settleEvents(500);
        EXPECT_NEAR(rgb(test::rootPixel(d, 60, 60)).b, 0xc0 * 0.6, 3);  // dimmed now
        EXPECT_EQ(test::rootPixel(d, 550, 350), kBack);                 // the area stays clear
    }
    // And back when it goes.
    ASSERT_TRUE(test::waitForEvents(
        [&] { return !overlay.panels().empty() && !overlay.panels()[0]->isTranslucent(); }, 5000));
    test::settleEvents(300);
    EXPECT_EQ(test::rootPixel(d, 60, 60), kBack);
    overlay.close();
    XDestroyWindow(d, desk);
    XSync(d, False);
    test::settleEvents(100);
}

namespace {

struct Shown {
    ::Window id;
    QRect frame;
};

// Our recording panels that are on the screen now, by the title every one of them carries.
std::vector<Shown> recordingPanels(::Display* d) {
    std::vector<Shown> out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (std::string(name) == "Brisklet Capture recording")
                out.push_back({children[i], QRect(a.x, a.y, a.width, a.height)});
            XFree(name);
        }
    }
    if (children) XFree(children);
    return out;
}

}  // namespace

TEST_P(X11RecordingChrome, TheRunningApplicationRecordsARegionWithTheBarBesideItAndNoChromeInsideIt) {
    const bool managed = GetParam();
    X11TestServer& server = privateServer.server;
    ::Display* d = server.display();
    test::KeyboardTurn turn;
    std::unique_ptr<test::X11Compositor> compositor;
    if (managed)
        compositor =
            std::make_unique<test::X11Compositor>(d, server.name(), std::vector<std::string>{"xcompmgr"});
    const ::Window desk = server.makeWindow(X11TestServer::window(0, 0, 1200, 760, kBack));
    const QRect inside(300, 200, 500, 300);  // global (300, 300, 500, 300), y up

    const test::AppHome home(R"({"app.onboardingDone":true})");
    {
        UserDefaults stored(home.home + "/config/Brisklet Capture/defaults.json");
        // No sound server here: no system audio, no microphone; no countdown; the region kept from
        // an earlier recording; Ctrl+Shift+R for an area recording.
        const std::string recording =
            R"({"rememberRegion":true,"countdown":0,"systemAudio":false,"microphone":false,"showControlBar":true})";
        stored.setData("settings.recording", std::vector<uint8_t>(recording.begin(), recording.end()));
        const std::string keys = R"({"record.area":{"shortcut":{"key":15,"modifiers":768,"character":"R"}}})";
        stored.setData("settings.shortcuts", std::vector<uint8_t>(keys.begin(), keys.end()));
        stored.setString("recording.lastRegion", RectString::encode(Rect(300, 300, 500, 300)));
    }
    auto env = home.env;
    env.push_back({"DISPLAY", server.name()});
    test::Process app({}, home.dir.path(), env, home.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(test::keysRegistered(home)) << home.log();

    test::OtherClient keyboard;
    keyboard.press({XK_Control_L, XK_Shift_L}, XK_r);
    // Preparing: the overlay over the screen and the toolbar beside the area, which has the keys.
    ASSERT_TRUE(test::eventually([&] { return recordingPanels(d).size() >= 2; })) << home.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keyboard.press({}, XK_Return);
    ASSERT_TRUE(test::eventually([&] { return test::occurrences(home.log(), "[recording] started") >= 1; }))
        << home.log();

    // Recording: the overlay and the bar.
    std::optional<Shown> bar;
    ASSERT_TRUE(test::eventually([&] {
        for (const Shown& shown : recordingPanels(d))
            if (shown.frame.width() < 1000) bar = shown;
        return bar.has_value();
    })) << "no recording bar";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(bar->frame.intersects(inside)) << bar->frame.x() << "," << bar->frame.y();
    for (const Shown& shown : recordingPanels(d))
        if (shown.frame.width() >= 1000) {
            EXPECT_GT(stackIndex(d, bar->id), stackIndex(d, shown.id)) << "bar under the overlay";
        }

    XImage* shot = XGetImage(d, server.root(), 0, 0, 1280, 800, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    auto pixel = [&](int x, int y) { return XGetPixel(shot, x, y) & 0xffffff; };
    int strays = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (pixel(x, y) != kBack) ++strays;
    EXPECT_EQ(strays, 0) << "chrome pixels inside the recorded area";
    const Rgb border = rgb(pixel(inside.left() - 1, 350));
    EXPECT_GT(border.r, 150);
    EXPECT_LT(border.g, 100);
    const Rgb mid = rgb(pixel(bar->frame.center().x(), bar->frame.center().y()));
    EXPECT_GT(std::abs(mid.r - 0x30) + std::abs(mid.g - 0x70) + std::abs(mid.b - 0xc0), 40)
        << "the bar is not drawn";
    XDestroyImage(shot);

    ::kill(app.pid(), SIGTERM);
    app.wait();
    XDestroyWindow(d, desk);
    XSync(d, False);
}

INSTANTIATE_TEST_SUITE_P(CompositingManager, X11RecordingChrome, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithXcompmgr")
                                               : std::string("WithoutCompositor");
                         });
