// Pins of the real application on a private X server: a capture's card pins it, the pin stands
// above the other windows at the capture's top-left corner, takes a click while unlocked and, once
// locked from its own lock button, lets a click through to the window below it (which this test
// owns and listens to). Also: the production wiring gives the card dock real pins.
//
// The test moves the pointer and presses keys, so it gets a server of its own (started before the
// Qt application of this test connects to $DISPLAY).
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QCoreApplication>
#include <QImage>
#include <QUrl>

#include "Support/X11DropTarget.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BriskletCapture/AppDependencies.h"
#include "BriskletCapture/BriskletCaptureApp.h"
#include "BriskletCapture/Library/Cards/QuickAccess.h"
#include "BriskletCapture/Library/Pins/PinController.h"
#include "BriskletCapture/Services/AppBus.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/SelectionToolbarProbe.h"
#include "Support/TempDir.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;
using capture::test::eventually;
using capture::test::occurrences;
using capture::test::X11TestServer;

namespace {

capture::test::ProcessX11Server privateServer("1920x1080");

struct Found {
    ::Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// _NET_WM_NAME (UTF-8, as Qt writes Korean titles), else WM_NAME.
std::optional<std::string> nameOf(::Display* d, ::Window w) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> name;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        name = std::string(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (name) return name;
    char* legacy = nullptr;
    if (XFetchName(d, w, &legacy) && legacy) {
        name = std::string(legacy);
        XFree(legacy);
    }
    return name;
}

// The viewable window of that name, with its place on the root window.
std::optional<Found> windowNamed(::Display* d, const std::string& wanted) {
    std::function<std::optional<Found>(::Window)> search = [&](::Window w) -> std::optional<Found> {
        if (std::optional<std::string> name = nameOf(d, w)) {
            const bool match = *name == wanted;
            XWindowAttributes a{};
            if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
                Found f{w, 0, 0, a.width, a.height};
                ::Window child = 0;
                XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &f.x, &f.y, &child);
                return f;
            }
        }
        ::Window r = 0, p = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &r, &p, &kids, &n)) return std::nullopt;
        std::optional<Found> result;
        for (unsigned i = 0; i < n && !result; ++i) result = search(kids[i]);
        if (kids) XFree(kids);
        return result;
    };
    return search(DefaultRootWindow(d));
}

std::vector<unsigned long> windowProperty(::Display* d, ::Window w, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data && format == 32)
        out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return out;
}

// The positions of the button presses that reached `w`, in order.
std::vector<std::pair<int, int>> pressesOn(::Display* d, ::Window w) {
    std::vector<std::pair<int, int>> out;
    XSync(d, False);
    XEvent e;
    while (XCheckTypedWindowEvent(d, w, ButtonPress, &e))
        out.emplace_back(e.xbutton.x_root, e.xbutton.y_root);
    return out;
}

void click(::Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}


std::string describe(const std::optional<Found>& f) {
    return f ? std::to_string(f->x) + "," + std::to_string(f->y) + " " + std::to_string(f->width) + "x" +
                   std::to_string(f->height)
             : std::string("gone");
}

// ⇧⌘3 is Ctrl+Shift+3 here: the whole screen, then its card in the bottom right corner; over the
// card, ⌘P (Ctrl+P) pins it. A 1920 × 1080 capture in a 1920 × 1080 visible frame opens at 75 %
// (1440 × 810) at the capture's top-left; the pin once it stands there.
std::optional<Found> pinACapture(capture::test::OtherClient& user, const capture::test::AppHome& h) {
    ::Display* d = user.display();
    user.press({XK_Control_L, XK_Shift_L}, XK_3);
    std::optional<Found> panel;
    if (!eventually(
            [&] {
                panel = windowNamed(d, "Brisklet Capture cards");
                return panel && panel->x + panel->width == 1920 - 4 && panel->y + panel->height == 1080 - 4;
            },
            std::chrono::seconds(10))) {
        ADD_FAILURE() << "no card\n" << h.log();
        return std::nullopt;
    }
    // The keys are armed once the pointer's arrival reached the application, so the press is
    // repeated until the pin shows.
    const int cardX = panel->x + 16 + 122, cardY = panel->y + panel->height - 16 - 79;
    XTestFakeMotionEvent(d, -1, cardX - 30, cardY, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeMotionEvent(d, -1, cardX, cardY, CurrentTime);
    XSync(d, False);
    std::optional<Found> pin;
    for (int attempt = 0; attempt < 10 && !pin; ++attempt) {
        user.press({XK_Control_L}, XK_p);
        eventually([&] { return (pin = windowNamed(d, "고정된 캡처")).has_value(); }, std::chrono::seconds(1));
    }
    if (!pin) {
        ADD_FAILURE() << "the card's pin action opened no pin\n" << h.log();
        return std::nullopt;
    }
    if (!eventually([&] {
            pin = windowNamed(d, "고정된 캡처");
            return pin && pin->x == 0 && pin->y == 0 && pin->width == 1440 && pin->height == 810;
        })) {
        ADD_FAILURE() << "the pin stands at " << describe(pin);
        return std::nullopt;
    }
    return pin;
}

}  // namespace

TEST(X11Pins, TheProductionCardDockHasRealPins) {
    capture::test::TempDir home;
    setenv("BRISKLET_CAPTURE_HOME", home.path().c_str(), 1);
    capture::app::AppDependencies deps = capture::app::BriskletCaptureApp::productionDependencies();
    ASSERT_TRUE(deps.makeQuickAccess);
    capture::app::AppBus bus;
    std::shared_ptr<capture::app::QuickAccessService> dock = deps.makeQuickAccess(bus);
    auto* quick = dynamic_cast<capture::app::QuickAccess*>(dock.get());
    ASSERT_NE(quick, nullptr);
    EXPECT_NE(dynamic_cast<capture::app::PinController*>(&quick->pins()), nullptr)
        << "pinning is no longer the not-available notice";
    dock.reset();
    unsetenv("BRISKLET_CAPTURE_HOME");
}

TEST(X11Pins, ACardPinsItsCaptureAboveTheOtherWindowsAndALockedPinLetsClicksThrough) {
    X11TestServer& server = privateServer.server;
    server.publishBackground(0x3c6e58);
    capture::test::OtherClient user;
    ::Display* d = user.display();
    ASSERT_NE(d, nullptr);
    // The window below the pin: this test hears every click that reaches it.
    const ::Window below =
        server.makeWindow(X11TestServer::window(200, 200, 700, 500, 0x30a030).title("아래 창"));
    XSelectInput(d, below, ButtonPressMask);
    XSync(d, False);
    XTestFakeMotionEvent(d, -1, 1000, 600, CurrentTime);
    XSync(d, False);

    const capture::test::AppHome h(R"({"app.onboardingDone":true})");
    capture::test::Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log();

    std::optional<Found> pin = pinACapture(user, h);
    ASSERT_TRUE(pin) << h.log();
    // Above every window: the manager keeps it in its "above" layer, over the window below.
    const Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    const std::vector<unsigned long> state = windowProperty(d, pin->window, "_NET_WM_STATE", XA_ATOM);
    EXPECT_NE(std::find(state.begin(), state.end(), above), state.end());
    const std::vector<unsigned long> stacking =
        windowProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    const auto pinAt = std::find(stacking.begin(), stacking.end(), pin->window);
    const auto belowAt = std::find(stacking.begin(), stacking.end(), below);
    ASSERT_NE(pinAt, stacking.end());
    ASSERT_NE(belowAt, stacking.end());
    EXPECT_GT(pinAt, belowAt) << "the pin is stacked over the other window";
    // On screen the pin shows the capture at 75 %: the desktop, and the other window from 150, 150.
    EXPECT_TRUE(eventually([&] {
        return capture::test::rootPixel(d, 100, 100) == 0x3c6e58 &&
               capture::test::rootPixel(d, 400, 300) == 0x30a030 &&
               capture::test::rootPixel(d, 140, 300) == 0x3c6e58 &&
               capture::test::rootPixel(d, 160, 300) == 0x30a030;
    })) << std::hex
        << capture::test::rootPixel(d, 100, 100) << " " << capture::test::rootPixel(d, 400, 300);

    // The other program has the keyboard, as a pager would give it.
    auto activeWindow = [&]() -> ::Window {
        const std::vector<unsigned long> now =
            windowProperty(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return now.empty() ? 0 : ::Window(now[0]);
    };
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = below;
    activate.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    XSync(d, False);
    ASSERT_TRUE(eventually([&] { return activeWindow() == below; }));

    // Unlocked, the pin takes a click over the other window (and with it the keyboard).
    click(d, 300, 300);
    ASSERT_TRUE(eventually([&] { return activeWindow() == pin->window; }))
        << "the clicked pin became the active window";
    // With the keyboard, an arrow moves it a point.
    user.press({}, XK_Right);
    ASSERT_TRUE(eventually([&] {
        pin = windowNamed(d, "고정된 캡처");
        return pin && pin->x == 1 && pin->y == 0;
    })) << "the arrow key reached the pin";
    // The pointer leaves the pin: the keyboard goes back to the program it came from.
    XTestFakeMotionEvent(d, -1, 1600, 950, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(eventually([&] { return activeWindow() == below; })) << "the other program is active again";
    // Locked from its own button in the top-right corner (shown while the pointer is over the pin).
    XTestFakeMotionEvent(d, -1, 1440 - 32 + 12 - 20, 20, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::optional<Found> unlock;
    for (int attempt = 0; attempt < 10 && !unlock; ++attempt) {
        click(d, 1440 - 32 + 12, 8 + 12);
        eventually([&] { return (unlock = windowNamed(d, "잠금 풀기")).has_value(); },
                   std::chrono::seconds(1));
    }
    ASSERT_TRUE(unlock) << "locking shows the unlock button\n" << h.log();
    EXPECT_EQ(unlock->x + unlock->width, pin->x + pin->width) << "at the pin's top-right corner";
    EXPECT_EQ(unlock->y, pin->y);

    // Locked, a click on the pin reaches the window below it.
    click(d, 320, 330);
    std::vector<std::pair<int, int>> presses;
    ASSERT_TRUE(eventually([&] {
        for (auto p : pressesOn(d, below)) presses.push_back(p);
        return !presses.empty();
    })) << "the window below the locked pin got the click";
    EXPECT_EQ(presses, (std::vector<std::pair<int, int>>{{320, 330}}))
        << "the unlocked pin's click did not reach it";

    // Unlocked again from the small button, the pin takes clicks once more.
    click(d, unlock->x + 24, unlock->y + 24);
    ASSERT_TRUE(eventually([&] { return !windowNamed(d, "잠금 풀기"); })) << "the unlock button went";
    click(d, 340, 350);
    click(d, 850, 650);  // the pin covers the window below here too
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(pressesOn(d, below).empty()) << "the unlocked pin keeps its clicks";
    EXPECT_TRUE(windowNamed(d, "고정된 캡처")) << "the pin is still there";

    // Like every window of ours, the pin stays out of the next capture: where it shows the first
    // capture's window below (green), the screen itself has the desktop.
    auto captures = [&] {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(h.home, ec))
            if (entry.path().extension() == ".png" &&
                entry.path().filename().string().rfind("브리스클릿 캡처", 0) == 0)
                files.push_back(entry.path());
        return files;
    };
    ASSERT_EQ(captures().size(), 1u);
    const fs::path first = captures().front();
    user.press({XK_Control_L, XK_Shift_L}, XK_3);
    ASSERT_TRUE(eventually([&] { return captures().size() == 2; })) << h.log();
    fs::path second;
    for (const fs::path& p : captures())
        if (p != first) second = p;
    QImage written;
    ASSERT_TRUE(eventually([&] { return written.load(QString::fromStdString(second.string())); }));
    ASSERT_TRUE(windowNamed(d, "고정된 캡처"));
    EXPECT_EQ(written.pixel(160, 160) & 0xffffff, 0x3c6e58u) << "the pin is left out";
    EXPECT_EQ(written.pixel(400, 400) & 0xffffff, 0x30a030u) << "the window below it is in";
}

TEST(X11Pins, TheToolbarsPinButtonPinsTheChosenArea) {
    capture::test::OtherClient user;
    ::Display* d = user.display();
    ASSERT_NE(d, nullptr);
    const capture::test::AppHome h(R"({"app.onboardingDone":true})");
    capture::test::Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log();
    QSize barSize;
    const std::vector<QPoint> centres = capture::test::toolbarButtonCentres(barSize);
    ASSERT_GE(centres.size(), 4u) << "screenshot, copy, save, pin";

    // Super+Alt+A (⌃⌥A), a drag from (100, 250) to (300, 400), then the bar's pin button.
    user.press({XK_Super_L, XK_Alt_L}, XK_a);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] command capture.toolbar") == 1; }))
        << h.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    auto moveTo = [&](int x, int y) {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    moveTo(100, 250);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    moveTo(200, 320);
    moveTo(300, 400);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    std::optional<QRect> bar;
    ASSERT_TRUE(eventually([&] { return (bar = capture::test::toolbarPanel(d)).has_value(); })) << h.log();
    ASSERT_EQ(bar->size(), barSize) << "the bar is laid out as here";
    const QPoint at = bar->topLeft() + centres[3];
    click(d, at.x(), at.y());

    // 200 × 150 points, lifted to the smallest pin (240 × 180), at the area's top-left corner.
    std::optional<Found> pin;
    ASSERT_TRUE(eventually([&] {
        pin = windowNamed(d, "고정된 캡처");
        return pin && pin->x == 100 && pin->y == 250 && pin->width == 240 && pin->height == 180;
    })) << (pin ? std::to_string(pin->x) + "," + std::to_string(pin->y) + " " + std::to_string(pin->width) +
                      "x" + std::to_string(pin->height)
                : std::string("no pin\n") + h.log());
    EXPECT_EQ(occurrences(h.log(), "이 기능을 아직 쓸 수 없어요"), 0u);
}

// The user resizes a pin by an edge (through the window manager, openbox here): the picture's
// shape is kept, where a free resize would follow the pointer to any ratio.
TEST(X11Pins, ResizingAPinByItsEdgeKeepsThePicturesShape) {
    capture::test::OtherClient user;
    ::Display* d = user.display();
    ASSERT_NE(d, nullptr);
    const capture::test::AppHome h(R"({"app.onboardingDone":true})");
    capture::test::Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log();
    std::optional<Found> pin = pinACapture(user, h);
    ASSERT_TRUE(pin);

    // From 2 pixels inside its right edge (the corners are rounded off the window's shape) about
    // 440 pixels to the left; a free resize would keep the height.
    capture::test::X11User pointer{40};
    pointer.moveTo(1400, 700);
    pointer.moveTo(1437, 700);
    pointer.button(true);
    for (int step = 1; step <= 8; ++step) pointer.moveTo(1437 - 437 * step / 8, 700 - 110 * step / 8);
    capture::test::settleEvents(200);
    pointer.button(false);

    // The manager's configures arrive one after another: waited for until the height has
    // followed the width to the capture's 16 : 9.
    ASSERT_TRUE(eventually([&] {
        pin = windowNamed(d, "고정된 캡처");
        return pin && pin->width < 1300 && std::abs(pin->height - pin->width * 810.0 / 1440.0) <= 1.0;
    })) << "the edge drag resized the pin keeping 16 : 9: " << describe(pin) << "\n" << h.log();
    EXPECT_LT(pin->height, 700) << "the height followed the width: " << describe(pin);
    EXPECT_EQ(pin->x, 0) << "the opposite edge stays";
    EXPECT_EQ(pin->y, 0);

    // The ratio binds the user's resizes only: once the program places the window itself (an
    // arrow key moves it a point), its hints carry no aspect, so the smallest pin of a wide
    // picture or a window growing with its zoom keeps the size the program gives it.
    user.press({}, XK_Right);
    ASSERT_TRUE(eventually([&] {
        pin = windowNamed(d, "고정된 캡처");
        return pin && pin->x == 1;
    })) << describe(pin);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, pin->window, &hints, &supplied));
    EXPECT_FALSE(hints.flags & PAspect);
}

// The handle at the bottom of a pin drags its file out: another program's window (a drop target
// of this test process) receives the capture's URI, offered as a copy only, and the file stays.
TEST(X11Pins, ThePinsHandleDragsItsFileOntoAnotherProgramsWindowAsACopy) {
    capture::test::OtherClient user;
    const capture::test::AppHome h(R"({"app.onboardingDone":true})");
    capture::test::Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log();
    std::optional<Found> pin = pinACapture(user, h);
    ASSERT_TRUE(pin);
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(h.home))
        if (entry.path().extension() == ".png" && entry.path().filename().string().rfind("브리스클릿 캡처", 0) == 0)
            files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);

    capture::test::DropTarget target(QStringLiteral("drop target"), QRect(1540, 100, 300, 400));
    target.show();
    ASSERT_TRUE(capture::test::waitForEvents(
        [&] { return windowNamed(privateServer.server.display(), "drop target").has_value(); }, 10000));
    capture::test::settleEvents(200);
    const std::optional<Found> targetAt = windowNamed(privateServer.server.display(), "drop target");
    ASSERT_TRUE(targetAt);

    // The handle: 40 × 20 points, centred 20 points above the pin's bottom edge.
    capture::test::X11User pointer{30};
    pointer.moveTo(700, 700);
    pointer.moveTo(720, 790);
    capture::test::settleEvents(300);  // the hover controls fade in
    pointer.button(true);
    const int toX = targetAt->x + targetAt->width / 2, toY = targetAt->y + targetAt->height / 2;
    for (int step = 1; step <= 16; ++step) pointer.moveTo(720 + (toX - 720) * step / 16, 790 + (toY - 790) * step / 16);
    capture::test::settleEvents(150);
    pointer.button(false);

    ASSERT_TRUE(capture::test::waitForEvents([&] { return !target.urls.isEmpty(); }, 10000)) << h.log();
    EXPECT_EQ(target.urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(files.front().string()))});
    EXPECT_EQ(target.offered, Qt::DropActions(Qt::CopyAction)) << "copy is the only operation offered";
    EXPECT_TRUE(fs::exists(files.front())) << "the pin's file stays where it is";
    EXPECT_TRUE(windowNamed(user.display(), "고정된 캡처")) << "the pin stays open";
}
