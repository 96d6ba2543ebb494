// The whole capture as a user drives it: the controller opens the overlay selection the
// application uses, the pointer (through XTest) picks a window or drags an area, and the PNG that
// arrives on the bus must hold exactly what was chosen.
//
// The selection takes the keyboard and the pointer moves, which would disturb the other X11 tests
// on the shared server; so this program gets a private server (Xvfb with openbox), started before
// its Qt application connects to $DISPLAY.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>

#include "BriskletCapture/Capture/CaptureController.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Capture/Selection/OverlaySelectionPresenter.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Platform/Qt/QtScheduler.h"
#include "Support/TempDir.h"
#include "Support/X11Compositor.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace capture;
using namespace capture::app;
using capture::test::X11TestServer;

namespace {

// Static: made before main() opens the Qt application, gone after it closed.
capture::test::ProcessX11Server privateServer("1280x800");

constexpr unsigned long kBack = 0xd02020, kFront = 0x20b040, kDesk = 0x505868;

using capture::test::opaquePixel;

bool waitFor(const std::function<bool()>& done, int ms = 10000) { return test::waitForEvents(done, ms); }
void settle(int ms = 150) { test::settleEvents(ms); }
struct User : test::X11User {
    User() : X11User(40) {}
};

struct AllowedScreen : platform::ScreenAccessProbe {
    platform::ScreenAccess check() override { return {true, ""}; }
};

class X11CaptureFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(user.display());
        X11TestServer& server = privateServer.server;
        server.publishBackground(kDesk);
        // The back window, partly covered by the front one over x 300…599, y 200…449.
        back = server.makeWindow(X11TestServer::window(100, 100, 400, 300, kBack).title("뒤"));
        front = server.makeWindow(X11TestServer::window(300, 200, 300, 250, kFront).title("앞"));
        ASSERT_EQ(capture::test::rootPixel(server.display(), 350, 250), kFront);
        ASSERT_EQ(capture::test::rootPixel(server.display(), 150, 150), kBack);

        MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
        Permissions::Services access;
        access.screen = std::make_shared<AllowedScreen>();
        permissions = std::make_unique<Permissions>(access);

        bus.captured = [this](const MediaItem& item) { captured.push_back(item); };
        bus.notify = [](const std::string& title, const std::optional<std::string>& detail) {
            ADD_FAILURE() << "notice: " << title << " " << detail.value_or("");
        };
        // As the application builds it: the overlay selection, the standard preferences store
        // (inside this test's own home) and an export folder.
        CaptureController::Services services;
        services.bus = &bus;
        services.background = std::make_shared<TaskPoolExecutor>();
        services.scheduler = std::make_shared<platform::QtScheduler>();
        services.permissions = permissions.get();
        services.exportFolder = [this] { return Url::fileURL(exportDir.path()); };
        services.play = [](AppSound::Case) {};
        services.selection = std::make_shared<OverlaySelectionPresenter>();
        controller = CaptureController::create(std::move(services));
    }

    void TearDown() override {
        if (ScreenSelection::active()) {  // a failed case leaves it open: Escape gives the keyboard back
            const KeyCode escape = XKeysymToKeycode(user.display(), XK_Escape);
            XTestFakeKeyEvent(user.display(), escape, True, CurrentTime);
            XTestFakeKeyEvent(user.display(), escape, False, CurrentTime);
            XSync(user.display(), False);
            waitFor([] { return !ScreenSelection::active(); }, 2000);
        }
        controller.reset();
        settle(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainActor::setExecutor(nullptr);
        ScreenSource::reset();
        ::Display* d = privateServer.server.display();
        if (front) XDestroyWindow(d, front);
        if (back) XDestroyWindow(d, back);
        if (late) XDestroyWindow(d, late);
        XSync(d, False);
    }

    // Starts `mode` and waits until its selection is on screen and takes the pointer.
    void open(CaptureMode mode) {
        controller->start(mode);
        ASSERT_TRUE(waitFor([] { return ScreenSelection::active(); })) << "the selection never opened";
        settle(300);
    }

    void waitForCapture() {
        ASSERT_TRUE(waitFor([&] { return !captured.empty() && controller->isIdle(); })) << "nothing was captured";
    }

    ScreenSource::Window listed(const std::string& title) {
        for (const ScreenSource::Window& w : ScreenSource::windows())
            if (w.title == title) return w;
        ADD_FAILURE() << "no window " << title;
        return {};
    }

    test::ScopedHome home;
    test::TempDir exportDir;
    User user;
    ::Window back = 0, front = 0, late = 0;
    std::unique_ptr<Permissions> permissions;
    AppBus bus;
    std::vector<MediaItem> captured;
    std::shared_ptr<CaptureController> controller;
};

}  // namespace

TEST_F(X11CaptureFlow, AClickedWindowIsWrittenWholeWithItsOwnPixelsUnderTheWindowInFront) {
    const ScreenSource::Window expected = listed("뒤");
    const double scale = ScreenSource::displays().front().scale;

    user.moveTo(20, 20);
    open(CaptureMode::window);
    // Over the back window's visible part, then a click without a drag.
    user.moveTo(150, 150);
    user.moveTo(160, 160);
    user.button(true);
    user.button(false);
    waitForCapture();
    ASSERT_EQ(captured.size(), 1u);
    const MediaItem& item = captured[0];
    EXPECT_EQ(item.source, MediaItem::Source::window);
    EXPECT_EQ(item.url.pathExtension(), "png");
    EXPECT_EQ(item.screenRect, std::optional<Rect>(expected.rect));

    const Image written = CaptureFiles::readImage(item.url);
    ASSERT_EQ(written.width(), int(expected.rect.width() * scale));
    ASSERT_EQ(written.height(), int(expected.rect.height() * scale));
    // The whole image is the back window's colour, where the front window covers it on screen too
    // (the screen shows green at 350, 250: window pixel 250, 150).
    ASSERT_EQ(capture::test::rootPixel(privateServer.server.display(), 350, 250), kFront);
    int other = 0;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x)
            if (!(written.pixel(x, y) == opaquePixel(kBack))) ++other;
    EXPECT_EQ(other, 0);
    EXPECT_EQ(written.pixel(250, 150), opaquePixel(kBack));
    EXPECT_EQ(written.pixel(written.width() - 1, written.height() - 1), opaquePixel(kBack));
}

TEST_F(X11CaptureFlow, ADraggedAreaIsWrittenAtItsSizeWithTheScreensPixels) {
    const double scale = ScreenSource::displays().front().scale;
    // Across the desktop, both windows and the edge between them.
    const int left = 60, top = 80, right = 420, bottom = 330;

    user.moveTo(20, 20);
    open(CaptureMode::area);
    user.moveTo(left, top);
    user.button(true);
    user.moveTo(200, 200);
    user.moveTo(right, bottom);
    user.button(false);
    waitForCapture();
    ASSERT_EQ(captured.size(), 1u);
    const MediaItem& item = captured[0];
    // No compositing manager: the overlays showed frames frozen when they opened, and the file is
    // cut from those.
    EXPECT_EQ(item.source, MediaItem::Source::freeze);
    const double screenTop = ScreenSource::displays().front().frame.maxY();
    EXPECT_EQ(item.screenRect, std::optional<Rect>(Rect(left, screenTop - bottom, right - left, bottom - top)));

    const Image written = CaptureFiles::readImage(item.url);
    ASSERT_EQ(written.width(), int((right - left) * scale));
    ASSERT_EQ(written.height(), int((bottom - top) * scale));
    ASSERT_FALSE(ScreenSelection::active());
    settle(100);  // the overlays are gone from the screen read below

    ::Display* d = privateServer.server.display();
    XImage* screen = XGetImage(d, DefaultRootWindow(d), left, top, unsigned(right - left), unsigned(bottom - top),
                               AllPlanes, ZPixmap);
    ASSERT_TRUE(screen);
    int differing = 0;
    for (int y = 0; y < bottom - top; ++y)
        for (int x = 0; x < right - left; ++x)
            if (!(written.pixel(int(x * scale), int(y * scale)) == opaquePixel(XGetPixel(screen, x, y) & 0xffffff)))
                ++differing;
    XDestroyImage(screen);
    EXPECT_EQ(differing, 0);
    // The corners: desktop at the top-left, the back window inside, the front one at the bottom-right.
    EXPECT_EQ(written.pixel(0, 0), opaquePixel(kDesk));
    EXPECT_EQ(written.pixel(100, 100), opaquePixel(kBack));
    EXPECT_EQ(written.pixel(right - left - 1, bottom - top - 1), opaquePixel(kFront));
}

TEST_F(X11CaptureFlow, AWindowThatAppearsUnderTheFrozenOverlayIsNotInTheFile) {
    // No compositing manager, the freeze preference off: the overlays paint the screen as it was
    // when they opened. A window mapped after that is not what the user sees, and not what the
    // file may hold.
    constexpr unsigned long kLate = 0x2040e0;
    const int left = 650, top = 450, right = 950, bottom = 750;
    user.moveTo(20, 20);
    open(CaptureMode::area);

    ::Display* d = privateServer.server.display();
    XSetWindowAttributes a{};
    a.background_pixel = kLate;
    a.override_redirect = True;
    late = XCreateWindow(d, DefaultRootWindow(d), 700, 500, 200, 200, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
    XLowerWindow(d, late);  // beneath the overlays, above the desktop
    XMapWindow(d, late);
    XSync(d, False);
    ASSERT_TRUE(waitFor([&] { return privateServer.server.viewable(late); }));
    settle(100);

    user.moveTo(left, top);
    user.button(true);
    user.moveTo(800, 600);
    user.moveTo(right, bottom);
    user.button(false);
    waitForCapture();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].source, MediaItem::Source::freeze);
    settle(100);
    ASSERT_EQ(capture::test::rootPixel(d, 800, 600), kLate) << "the window is on the live screen";

    const Image written = CaptureFiles::readImage(captured[0].url);
    ASSERT_FALSE(written.isNull());
    int shown = 0, desk = 0;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x) {
            if (written.pixel(x, y) == opaquePixel(kLate)) ++shown;
            if (written.pixel(x, y) == opaquePixel(kDesk)) ++desk;
        }
    EXPECT_EQ(shown, 0) << "the file shows a window the user never saw";
    EXPECT_EQ(desk, written.width() * written.height());
}

namespace {

// 60 % of a colour, as the overlay's dimming shows it.
bool dimmed(unsigned long shown, unsigned long colour) {
    for (int shift : {0, 8, 16}) {
        const int want = int(((colour >> shift) & 0xff) * 0.6 + 0.5);
        if (std::abs(int((shown >> shift) & 0xff) - want) > 3) return false;
    }
    return true;
}

}  // namespace

TEST_F(X11CaptureFlow, AfterTheCompositingManagerStopsTheOverlayShowsTheScreenNotBlack) {
    X11TestServer& server = privateServer.server;
    ::Display* d = server.display();
    auto compositor = std::make_unique<capture::test::X11Compositor>(d, server.name(),
                                                                     std::vector<std::string>{"xcompmgr"});
    settle(300);
    user.moveTo(20, 20);
    for (bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "with a compositing manager" : "after it stopped");
        open(CaptureMode::area);
        settle(200);
        // The bare desktop at (1000, 700), dimmed: seen through the panel, or painted frozen.
        const unsigned long shown = capture::test::rootPixel(d, 1000, 700);
        EXPECT_TRUE(dimmed(shown, kDesk)) << std::hex << "0x" << shown;
        user.press(XK_Escape);
        ASSERT_TRUE(waitFor([] { return !ScreenSelection::active(); }));
        if (managed) {
            // While the application runs.
            compositor->stop();
            settle(300);
        }
    }
    EXPECT_TRUE(captured.empty());
}

TEST_F(X11CaptureFlow, WithAFadingCompositingManagerNoneOfTheOverlayIsInTheFile) {
    // The overlays fade out after they are hidden; the grab must not catch them on the way.
    X11TestServer& server = privateServer.server;
    ::Display* d = server.display();
    capture::test::X11Compositor compositor(d, server.name(), {"xcompmgr", "-n", "-f"});
    settle(300);
    const int left = 60, top = 80, right = 420, bottom = 330;
    user.moveTo(20, 20);
    open(CaptureMode::area);
    user.moveTo(left, top);
    user.button(true);
    user.moveTo(200, 200);
    user.moveTo(right, bottom);
    user.button(false);
    waitForCapture();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].source, MediaItem::Source::area)
        << "seen through a see-through overlay, grabbed live";
    const Image written = CaptureFiles::readImage(captured[0].url);
    ASSERT_EQ(written.width(), right - left);
    ASSERT_EQ(written.height(), bottom - top);

    settle(1500);  // long past any fade: the screen as it is without our windows
    XImage* screen = XGetImage(d, DefaultRootWindow(d), left, top, unsigned(right - left),
                               unsigned(bottom - top), AllPlanes, ZPixmap);
    ASSERT_TRUE(screen);
    int differing = 0;
    for (int y = 0; y < bottom - top; ++y)
        for (int x = 0; x < right - left; ++x)
            if (!(written.pixel(x, y) == opaquePixel(XGetPixel(screen, x, y) & 0xffffff))) ++differing;
    XDestroyImage(screen);
    EXPECT_EQ(differing, 0) << "the selection's border or dimming is in the file";
    // The edges, where the border was drawn.
    EXPECT_EQ(written.pixel(0, 0), opaquePixel(kDesk));
    EXPECT_EQ(written.pixel(right - left - 1, bottom - top - 1), opaquePixel(kFront));
}
