// A drag across two displays of different scales, as a user does it: a private X server with two
// RandR monitors, L at 2× and R at 1× (QT_SCREEN_SCALE_FACTORS), the controller's overlay
// selection, the pointer through XTest. The area must be the one between the two pointer places,
// each converted at its own display's scale. The shaped recording panels on the 2× display take
// their outline at its device pixels.
//
// The scales are fixed before the Qt application starts, so this program has its server to itself.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <functional>
#include <memory>

#include "BriskletCapture/Capture/CaptureController.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Capture/Selection/OverlaySelectionPresenter.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Recording/Chrome/CameraPreview.h"
#include "BriskletCapture/Recording/Chrome/FloatingChromeParts.h"
#include "BriskletCapture/Recording/Chrome/RecordingCountdown.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Recording/RecordingBarModel.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "BriskletCapture/Tools/ColorSampler.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Platform/Qt/QtScheduler.h"
#include "Support/TempDir.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

using namespace capture;
using namespace capture::app;
using capture::test::X11TestServer;

namespace {

// L: 1600 × 800 pixels at 2× (800 × 400 points, primary); R: 800 × 800 pixels at 1× to its right.
struct PrivateServer : capture::test::ProcessX11Server {
    bool monitors = false;
    PrivateServer() : ProcessX11Server("2400x800") {
        monitors = server.run({"xrandr", "--setmonitor", "*L", "1600/400x800/200+0+0", "screen"}) == 0 &&
                   server.run({"xrandr", "--setmonitor", "R", "800/200x800/200+1600+0", "none"}) == 0;
        setenv("QT_SCREEN_SCALE_FACTORS", "L=2;R=1", 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
};
PrivateServer privateServer;

constexpr unsigned long kLeft = 0xd02020, kRight = 0x2040e0;

struct AllowedScreen : platform::ScreenAccessProbe {
    platform::ScreenAccess check() override { return {true, ""}; }
};

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    return test::waitForEvents(done, ms);
}
void settle(int ms = 150) {
    test::settleEvents(ms);
}

class X11MixedScale : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(privateServer.monitors) << "xrandr --setmonitor failed";
        ASSERT_TRUE(user.display());
        X11TestServer& server = privateServer.server;
        // One colour per display, so the file shows where each part came from.
        left = server.makeWindow(X11TestServer::window(0, 0, 1600, 800, kLeft).unmanaged());
        right = server.makeWindow(X11TestServer::window(1600, 0, 800, 800, kRight).unmanaged());
        XLowerWindow(server.display(), right);
        XLowerWindow(server.display(), left);
        XSync(server.display(), False);

        MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
        Permissions::Services access;
        access.screen = std::make_shared<AllowedScreen>();
        permissions = std::make_unique<Permissions>(access);
        bus.captured = [this](const MediaItem& item) { captured.push_back(item); };
        bus.notify = [](const std::string& title, const std::optional<std::string>& detail) {
            ADD_FAILURE() << "notice: " << title << " " << detail.value_or("");
        };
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
        if (ScreenSelection::active()) {
            const KeyCode escape = XKeysymToKeycode(user.display(), XK_Escape);
            XTestFakeKeyEvent(user.display(), escape, True, CurrentTime);
            XTestFakeKeyEvent(user.display(), escape, False, CurrentTime);
            XSync(user.display(), False);
            waitFor([] { return !ScreenSelection::active(); }, 2000);
        }
        controller.reset();
        settle(50);
        MainActor::setExecutor(nullptr);
        ScreenSource::reset();
        ::Display* d = privateServer.server.display();
        if (left) XDestroyWindow(d, left);
        if (right) XDestroyWindow(d, right);
        XSync(d, False);
    }

    test::ScopedHome home;
    test::TempDir exportDir;
    test::X11User user{40};
    ::Window left = 0, right = 0;
    std::unique_ptr<Permissions> permissions;
    AppBus bus;
    std::vector<MediaItem> captured;
    std::shared_ptr<CaptureController> controller;
};

}  // namespace

TEST_F(X11MixedScale, ADragFromTheDoubleScaleDisplayIntoTheOtherTakesTheAreaBetweenThePointerPlaces) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    ASSERT_EQ(ScreenSource::displays().size(), 2u);
    EXPECT_EQ(ScreenSource::displays()[0].frame, Rect(0, 0, 800, 400));
    EXPECT_EQ(ScreenSource::displays()[0].scale, 2);
    // R touches L in points as it does in pixels.
    EXPECT_EQ(ScreenSource::displays()[1].frame, Rect(800, -400, 800, 800));
    EXPECT_EQ(ScreenSource::displays()[1].scale, 1);

    user.moveTo(40, 40);
    controller->start(CaptureMode::area);
    ASSERT_TRUE(waitFor([] { return ScreenSelection::active(); })) << "the selection never opened";
    settle(300);
    // From pixel (200, 200) on L, point (100, 300), to pixel (1800, 600) on R, point (1000, -200).
    user.moveTo(200, 200);
    user.button(true);
    user.moveTo(900, 400);
    user.moveTo(1700, 500);
    user.moveTo(1800, 600);
    user.button(false);
    ASSERT_TRUE(waitFor([&] { return !captured.empty() && controller->isIdle(); })) << "nothing was captured";
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].screenRect, std::optional<Rect>(Rect(100, -200, 900, 500)));

    // At the higher density: L's part is its own colour, R's part too, side by side as on the
    // screens.
    const Image written = CaptureFiles::readImage(captured[0].url);
    ASSERT_EQ(written.width(), 1800);
    ASSERT_EQ(written.height(), 1000);
    EXPECT_EQ(written.pixel(10, 10), capture::test::opaquePixel(kLeft));
    EXPECT_EQ(written.pixel(1399, 10), capture::test::opaquePixel(kLeft));
    EXPECT_EQ(written.pixel(1400, 10), capture::test::opaquePixel(kRight));
    EXPECT_EQ(written.pixel(1790, 990), capture::test::opaquePixel(kRight));
}

// The colour sampler over two displays of different scales, several times in one process as a
// tray application lives: each click gives its pixel exactly, read from the frozen screen the
// server keeps. The last pixel of the 2× display lies half a point inside its edge, where Qt's
// widgets, rounding to whole points, would see the pointer outside the display; the top edge of
// the second display is its first pixel row.
TEST_F(X11MixedScale, EverySamplingInOneProcessPicksTheExactPixelUnderTheClick) {
    X11TestServer& server = privateServer.server;
    struct Case {
        const char* what;
        int x, y;
        unsigned long colour;
    };
    const Case cases[] = {
        {"first display, top-left pixel", 0, 0, 0x708092},
        {"first display, bottom-right pixel, second sampling", 1599, 799, 0x1a2b3c},
        {"second display, first pixel on its top edge", 1600, 0, 0x44c088},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ::Window dot = server.makeWindow(X11TestServer::window(c.x, c.y, 1, 1, c.colour).unmanaged());
        user.moveTo(c.x, c.y);
        settle(100);
        // Shared: after a failed case the sampler is still open and answers when it is cancelled.
        auto picked = std::make_shared<std::optional<std::optional<std::array<double, 3>>>>();
        ColorSampler::sample([picked](std::optional<std::array<double, 3>> rgb) { *picked = rgb; });
        ASSERT_TRUE(waitFor([] { return ScreenSelection::active(); })) << "the sampler never opened";
        settle(200);
        // As a hand does: the pointer comes to rest on the pixel over the open overlay.
        user.moveTo(c.x == 0 ? 1 : c.x - 1, c.y);
        user.moveTo(c.x, c.y);
        settle(100);
        user.button(true);
        user.button(false);
        ASSERT_TRUE(waitFor([&] { return picked->has_value(); }, 5000)) << "the click picked nothing";
        ASSERT_TRUE(**picked);
        const std::array<double, 3>& rgb = ***picked;
        EXPECT_EQ(std::lround(rgb[0] * 255), long((c.colour >> 16) & 0xff));
        EXPECT_EQ(std::lround(rgb[1] * 255), long((c.colour >> 8) & 0xff));
        EXPECT_EQ(std::lround(rgb[2] * 255), long(c.colour & 0xff));
        ASSERT_TRUE(waitFor([] { return !ScreenSelection::active(); }));
        XDestroyWindow(server.display(), dot);
        XSync(server.display(), False);
        settle(100);
    }
}

namespace {

// The window's bounding shape as the server holds it, in device pixels.
std::vector<XRectangle> boundingShape(::Display* d, ::Window w) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(d, w, ShapeBounding, &count, &ordering);
    std::vector<XRectangle> out(rects, rects + std::max(count, 0));
    if (rects) XFree(rects);
    return out;
}

bool covers(const std::vector<XRectangle>& shape, int x, int y) {
    return std::any_of(shape.begin(), shape.end(), [&](const XRectangle& r) {
        return x >= r.x && y >= r.y && x < r.x + int(r.width) && y < r.y + int(r.height);
    });
}

}  // namespace

// Without a compositing manager the shaped panels take their outline from the server's shape; on
// the 2× display a shape built in points and scaled would step in 2-pixel stairs at every rounded
// corner, so some edge of a shape built at device pixels lies on an odd pixel.
TEST_F(X11MixedScale, ShapedPanelsOnTheDoubleScaleDisplayHaveCornersStepByStepInDevicePixels) {
    ::Display* d = privateServer.server.display();
    const Rect area(100, 100, 500, 250);  // global points on L
    auto check = [&](const char* what, QWidget* panel) {
        SCOPED_TRACE(what);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
        settle(200);
        ASSERT_EQ(panel->devicePixelRatioF(), 2);
        const std::vector<XRectangle> shape = boundingShape(d, ::Window(panel->winId()));
        ASSERT_GT(shape.size(), 2u) << "the window is not shaped";
        const bool odd = std::any_of(shape.begin(), shape.end(), [](const XRectangle& r) {
            return (r.x | r.y | r.width | r.height) & 1;
        });
        EXPECT_TRUE(odd) << "every edge of the shape lies on an even pixel";
        EXPECT_FALSE(covers(shape, 0, 0)) << "the corner is cut away";
        EXPECT_TRUE(covers(shape, panel->width(), panel->height())) << "the middle is kept";
    };

    auto scheduler = std::make_shared<platform::QtScheduler>();
    RecordingCountdown countdown(scheduler);
    countdown.run(5, area, [](bool) {});
    check("countdown", countdown.panel());
    countdown.cancel();

    auto bar = recordingBarPart(std::make_shared<RecordingBarModel>());
    bar->place(area);
    bar->orderFront(false);
    check("recording bar", dynamic_cast<FloatingControlsPart&>(*bar).controls().panel());
    bar->orderOut();

    auto preparation = std::make_shared<PreparationModel>();
    auto toolbar = preparationToolbarPart(preparation);
    toolbar->place(area);
    toolbar->orderFront(false);
    check("preparation toolbar", dynamic_cast<FloatingControlsPart&>(*toolbar).controls().panel());
    toolbar->orderOut();

    CameraPreview camera(scheduler);
    Image picture(ImageBuffer(64, 48));
    camera.show([picture] { return picture; }, &picture, area, CameraShape::circle, CameraSize::medium, false);
    check("camera bubble", camera.panel());
    camera.close();
}
