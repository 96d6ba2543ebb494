// The screen source on a private X server with two RandR monitors of different heights: a 2×
// display of 1440 × 900 points (2880 × 1800 pixels) and a 1× display of 1920 × 1080 to its right.
#include <gtest/gtest.h>
// Qt first: Xlib's macros (Bool, Status, CursorShape…) break its headers.
#include <QGuiApplication>
#include <QScreen>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/X11/X11ScreenService.h"
#include "Support/X11TestServer.h"

using namespace capture;
using namespace capture::app;
using capture::test::X11TestServer;

namespace {

constexpr unsigned long kRed = 0xd02020, kGreen = 0x20b040, kBlue = 0x2040e0, kDesk = 0x505868;

using capture::test::opaquePixel;

std::string todaysLog() {
    Diagnostics::shared().flush();
    std::ifstream in(Diagnostics::shared().folder() + "/" + Diagnostics::shared().dayString(Date::systemNow()) + ".log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TwoDisplays : public ::testing::Test {
protected:
    void start(bool rightIsPrimary) {
        server = std::make_unique<X11TestServer>("4800x1800");
        ASSERT_EQ(server->run({"xrandr", "--setmonitor", rightIsPrimary ? "LEFT" : "*LEFT", "2880/600x1800/380+0+0",
                               "screen"}),
                  0);
        ASSERT_EQ(server->run({"xrandr", "--setmonitor", rightIsPrimary ? "*RIGHT" : "RIGHT",
                               "1920/500x1080/300+2880+0", "none"}),
                  0);
        server->publishBackground(kDesk);
        service = std::make_shared<platform::X11ScreenService>(server->name());
        ScreenSource::setService(service);
        ScreenSource::setScaleLookup([](const std::string& name) { return name == "LEFT" ? 2.0 : 1.0; });
        ScreenSource::setOptionsProvider([this] { return options; });
    }
    void SetUp() override { start(false); }
    void TearDown() override {
        for (int64_t n : std::vector<int64_t>(ChromeWindows::numbers().begin(), ChromeWindows::numbers().end()))
            ChromeWindows::remove(n);
        ScreenSource::reset();
        service.reset();  // its connection must close before its server goes
        server.reset();
    }

    ScreenSource::Display display(const char* name) {
        for (const ScreenSource::Display& d : ScreenSource::displays())
            for (const auto& m : service->monitors())
                if (m.id == d.id && m.name == name) return d;
        ADD_FAILURE() << "no display " << name;
        return {};
    }

    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const ScreenSource::Window& w : ScreenSource::windows()) out.push_back(w.title);
        return out;
    }

    std::unique_ptr<X11TestServer> server;
    std::shared_ptr<platform::X11ScreenService> service;
    ContentOptions options;
};

}  // namespace

TEST_F(TwoDisplays, FramesAreInTheYUpSpaceWithThePrimaryFirst) {
    struct Case {
        bool rightIsPrimary;
        Rect left, right;
    } cases[] = {
        // y is measured up from the primary display's bottom edge; the primary keeps its pixel
        // origin and the other display touches it in points as it does in pixels.
        {false, Rect(0, 0, 1440, 900), Rect(1440, -180, 1920, 1080)},
        {true, Rect(1440, 180, 1440, 900), Rect(2880, 0, 1920, 1080)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rightIsPrimary);
        TearDown();
        start(k.rightIsPrimary);
        auto displays = ScreenSource::displays();
        ASSERT_EQ(displays.size(), 2u);
        const ScreenSource::Display& first = displays[0];
        const ScreenSource::Display& second = displays[1];
        EXPECT_EQ(first.frame, k.rightIsPrimary ? k.right : k.left);
        EXPECT_EQ(second.frame, k.rightIsPrimary ? k.left : k.right);
        EXPECT_EQ(display("LEFT").scale, 2);
        EXPECT_EQ(display("RIGHT").scale, 1);
        EXPECT_EQ(ScreenSource::desktopBounds(), k.left.unionWith(k.right));

        XWarpPointer(server->display(), 0, server->root(), 0, 0, 0, 0, 3000, 500);
        XSync(server->display(), False);
        EXPECT_EQ(ScreenSource::pointerDisplay()->frame, k.right);
        XWarpPointer(server->display(), 0, server->root(), 0, 0, 0, 0, 100, 100);
        XSync(server->display(), False);
        EXPECT_EQ(ScreenSource::pointerDisplay()->frame, k.left);
    }
}

TEST_F(TwoDisplays, WindowsFrontToBackWithTheSizeRuleAndTitleFallbacks) {
    const long self = long(getpid());
    server->makeWindow(X11TestServer::window(3000, 100, 400, 300, kRed).title("편집기").app("Edit"));
    server->makeWindow(X11TestServer::window(200, 200, 600, 400, kGreen).legacyTitle("Legacy").app("Old"));
    server->makeWindow(X11TestServer::window(3000, 500, 200, 150, kBlue).app("Gamma"));
    server->makeWindow(X11TestServer::window(3300, 500, 150, 150, kBlue));
    server->makeWindow(X11TestServer::window(4000, 100, 32, 200, kBlue).title("too narrow"));
    server->makeWindow(X11TestServer::window(4100, 100, 33, 33, kBlue).title("just big enough"));
    server->makeWindow(X11TestServer::window(1000, 1000, 60, 60, kBlue).title("30 points on the 2x display"));
    server->makeWindow(X11TestServer::window(3600, 600, 300, 200, kBlue).title("our editor").owner(self));
    Window panel = server->makeWindow(X11TestServer::window(3700, 700, 300, 200, kBlue).title("our panel").owner(self));
    ChromeWindows::insert(int64_t(panel));

    EXPECT_EQ(titles(), (std::vector<std::string>{"just big enough", "창", "Gamma", "Legacy", "편집기"}));
    auto windows = ScreenSource::windows();
    EXPECT_EQ(windows[3].rect, Rect(100, 600, 300, 200));  // pixels halved on the 2× display, y up
    EXPECT_EQ(windows[3].appName, "Old");
    EXPECT_EQ(windows[4].rect, Rect(1560, 500, 400, 300));  // 120 points into the display beside it
    EXPECT_EQ(windows[1].appName, "");

    // Our own windows come in only when asked for; our panels never do.
    options.includeOwnApp = true;
    ScreenSource::invalidate();
    auto all = titles();
    EXPECT_EQ(all.front(), "our editor");
    EXPECT_EQ(std::count(all.begin(), all.end(), "our panel"), 0);
}

TEST_F(TwoDisplays, OurPanelIsAbsentFromADisplayGrab) {
    options.includeOwnApp = true;  // even then
    server->makeWindow(X11TestServer::window(3000, 100, 400, 300, kRed).title("red"));
    Window panel = server->makeWindow(X11TestServer::window(3200, 200, 500, 500, kBlue).owner(long(getpid())));
    ChromeWindows::insert(int64_t(panel));
    ASSERT_EQ(capture::test::rootPixel(server->display(), 3300, 300), kBlue);

    ScreenSource::Display right = display("RIGHT"), left = display("LEFT");
    auto slices = ScreenSource::captureDisplays({right, left}, false);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].bounds, right.frame);
    EXPECT_EQ(slices[1].bounds, left.frame);
    EXPECT_EQ(slices[1].image.width(), 2880);
    EXPECT_EQ(slices[1].scale(), 2);
    const Image& image = slices[0].image;
    ASSERT_EQ(image.width(), 1920);
    ASSERT_EQ(image.height(), 1080);
    // Display-local pixels: the root's x minus 2880.
    EXPECT_EQ(image.pixel(3300 - 2880, 300), opaquePixel(kRed));  // the red window under the panel
    EXPECT_EQ(image.pixel(3399 - 2880, 399), opaquePixel(kRed));
    EXPECT_EQ(image.pixel(3400 - 2880, 400), opaquePixel(kDesk));  // the desktop under the panel
    EXPECT_EQ(image.pixel(3690 - 2880, 690), opaquePixel(kDesk));
    EXPECT_EQ(image.pixel(3100 - 2880, 150), opaquePixel(kRed));  // the red window outside it
    ScreenSource::captureDisplays({right}, false);
    EXPECT_EQ(service->lastPath(), platform::X11Grabber::Path::composed);
    EXPECT_EQ(capture::test::rootPixel(server->display(), 3300, 300), kBlue);
}

TEST_F(TwoDisplays, WindowGrabShowsTheCoveredWindowAtItsDisplaysScale) {
    server->makeWindow(X11TestServer::window(200, 200, 600, 400, kRed).title("below on 2x"));
    server->makeWindow(X11TestServer::window(3000, 100, 400, 300, kRed).title("below on 1x"));
    server->makeWindow(X11TestServer::window(100, 100, 1000, 300, kGreen).title("cover 2x"));
    server->makeWindow(X11TestServer::window(3100, 150, 400, 300, kGreen).title("cover 1x"));
    struct Case {
        const char* title;
        int width, height;
        double scale;
    } cases[] = {{"below on 2x", 600, 400, 2}, {"below on 1x", 400, 300, 1}};
    auto windows = ScreenSource::windows();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        auto w = std::find_if(windows.begin(), windows.end(), [&](auto& w) { return w.title == k.title; });
        ASSERT_NE(w, windows.end());
        auto grabbed = ScreenSource::captureWindow(*w, false, true, true);
        EXPECT_EQ(grabbed.scale, k.scale);
        EXPECT_EQ(grabbed.image.scale(), k.scale);
        ASSERT_EQ(grabbed.image.width(), k.width);
        ASSERT_EQ(grabbed.image.height(), k.height);
        for (auto [x, y] : {std::pair{0, 0}, {k.width / 2, k.height / 2}, {k.width - 1, k.height - 1}})
            EXPECT_EQ(grabbed.image.pixel(x, y), opaquePixel(kRed));
    }
}

TEST_F(TwoDisplays, FailedWindowGrabFallsBackToTheRegionWithAWarning) {
    Window gone = server->makeWindow(X11TestServer::window(3000, 100, 400, 300, kRed).title("closing"));
    auto windows = ScreenSource::windows();
    ASSERT_EQ(windows.size(), 1u);
    XDestroyWindow(server->display(), gone);
    XSync(server->display(), False);
    X11TestServer::waitFor([&] { return capture::test::rootPixel(server->display(), 3200, 200) == kDesk; }, "unmap");

    EXPECT_THROW(ScreenSource::captureWindow(windows[0], false, false, false), CaptureFileError);
    auto grabbed = ScreenSource::captureWindow(windows[0], false, false, true);
    EXPECT_EQ(grabbed.scale, 1);
    ASSERT_EQ(grabbed.image.width(), 400);
    ASSERT_EQ(grabbed.image.height(), 300);
    EXPECT_EQ(grabbed.image.pixel(200, 150), opaquePixel(kDesk));
    EXPECT_NE(todaysLog().find("[warning] [capture] window capture fell back to region: 캡처할 화면이나 창을 찾을 수 없어요."),
              std::string::npos);
}

TEST_F(TwoDisplays, PreviewAndRegionGrabs) {
    server->makeWindow(X11TestServer::window(0, 0, 2880, 1800, kRed).title("fills the 2x display"));
    Image preview = ScreenSource::preview(display("LEFT"), 512);
    EXPECT_EQ(preview.width(), 512);
    EXPECT_EQ(preview.height(), 320);
    EXPECT_EQ(preview.pixel(256, 160), opaquePixel(kRed));

    // From the 2× display into the 1× one beside it: composed at 2×, 40 points of the one and 20
    // of the other, side by side as on the screens.
    CaptureComposition c = ScreenSource::captureRegion(Rect(1400, 100, 60, 100), false);
    EXPECT_EQ(c.scale, 2);
    ASSERT_EQ(c.image.width(), 120);
    ASSERT_EQ(c.image.height(), 200);
    EXPECT_EQ(c.displayCount, 2);
    EXPECT_EQ(c.image.pixel(10, 100), opaquePixel(kRed));
    EXPECT_EQ(c.image.pixel(79, 100), opaquePixel(kRed));
    EXPECT_EQ(c.image.pixel(80, 100), opaquePixel(kDesk));
    EXPECT_EQ(c.image.pixel(119, 199), opaquePixel(kDesk));
}

TEST(ScreenSourceDefaults, ConnectsToTheApplicationsDisplayWithQtsScales) {
    ScreenSource::reset();
    auto displays = ScreenSource::displays();
    QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(displays.size(), size_t(screens.size()));
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    for (size_t i = 0; i < displays.size(); ++i) {
        QRect g = screens[int(i)]->geometry();
        EXPECT_EQ(displays[i].frame, Rect(g.x(), primary.y() + primary.height() - (g.y() + g.height()), g.width(), g.height()));
        EXPECT_EQ(displays[i].scale, screens[int(i)]->devicePixelRatio());
    }
    EXPECT_NO_THROW(ScreenSource::windows());
    ScreenSource::reset();
}
