// The screen source's own rules over a scripted window system: the content cache, which windows
// are offered, what a display grab leaves out, and the fallbacks of the grabs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Support/FakeScreenService.h"

using namespace capture;
using namespace capture::app;
using capture::platform::WindowInfo;
using capture::platform::WindowKind;

namespace {

std::string todaysLog() {
    Diagnostics::shared().flush();
    std::ifstream in(Diagnostics::shared().folder() + "/" + Diagnostics::shared().dayString(Date::systemNow()) + ".log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

WindowInfo window(uint32_t id, Rect pixels, std::string title = "w", std::string app = "App") {
    WindowInfo w;
    w.id = id;
    w.topLevel = id + 1000;
    w.pixels = pixels;
    w.title = std::move(title);
    w.appName = std::move(app);
    return w;
}

class ScreenSourceRules : public ::testing::Test {
protected:
    void SetUp() override {
        fake = std::make_shared<test::FakeScreenService>();
        // A 1440 × 900 point display at 2× and a 1× display of 1920 × 1080 to its right.
        fake->monitorList = {{7, "LEFT", Rect(0, 0, 2880, 1800), true}, {9, "RIGHT", Rect(2880, 0, 1920, 1080), false}};
        ScreenSource::setService(fake);
        ScreenSource::setScaleLookup([](const std::string& n) { return n == "LEFT" ? 2.0 : 1.0; });
        ScreenSource::setOptionsProvider([this] { return options; });
        ScreenSource::setClock(clock);
        MainActor::setExecutor(executor);
    }
    void TearDown() override {
        executor->drain();
        for (int64_t n : std::vector<int64_t>(ChromeWindows::numbers().begin(), ChromeWindows::numbers().end()))
            ChromeWindows::remove(n);
        ScreenSource::reset();
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (auto& w : ScreenSource::windows()) out.push_back(w.title);
        return out;
    }

    std::shared_ptr<test::FakeScreenService> fake;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    ContentOptions options;
};

}  // namespace

TEST_F(ScreenSourceRules, ContentIsReusedForThreeSecondsPerDesktopFlag) {
    ScreenSource::content();
    clock->advance(2.9);
    ScreenSource::content();
    EXPECT_EQ(fake->contentRequests, 1);
    clock->advance(0.2);
    ScreenSource::content();
    EXPECT_EQ(fake->contentRequests, 2);

    options.hideWidgets = true;  // another desktop flag: loaded again at once
    ScreenSource::content();
    EXPECT_EQ(fake->contentRequests, 3);

    ScreenSource::invalidate();
    ScreenSource::content();
    EXPECT_EQ(fake->contentRequests, 4);
}

TEST_F(ScreenSourceRules, PrefetchLoadsOnceAndContentTakesAPendingLoadOver) {
    ScreenSource::prefetch();
    ScreenSource::prefetch();
    EXPECT_EQ(fake->contentRequests, 0);  // runs on the main thread's next turn
    EXPECT_EQ(executor->drain(), 1u);  // the second found the first pending
    EXPECT_EQ(fake->contentRequests, 1);
    ScreenSource::content();
    EXPECT_EQ(fake->contentRequests, 1);

    // Fresh content of the other flag: prefetch does nothing, the next content() loads.
    options.hideDesktopIcons = true;
    ScreenSource::prefetch();
    executor->drain();
    EXPECT_EQ(fake->contentRequests, 1);
    ScreenSource::content();
    EXPECT_EQ(fake->contentRequests, 2);

    // A load not yet run is taken over by content(), so the queued one does nothing later.
    clock->advance(5);
    ScreenSource::prefetch();
    ScreenSource::content();
    executor->drain();
    EXPECT_EQ(fake->contentRequests, 3);

    // Invalidating cancels a queued load.
    clock->advance(5);
    ScreenSource::prefetch();
    ScreenSource::invalidate();
    executor->drain();
    EXPECT_EQ(fake->contentRequests, 3);
}

TEST_F(ScreenSourceRules, AFailedLoadIsTriedOnceMoreAndNotCached) {
    fake->failingContentRequests = 1;
    EXPECT_NO_THROW(ScreenSource::content());
    EXPECT_EQ(fake->contentRequests, 2);
    ScreenSource::content();
    EXPECT_EQ(fake->contentRequests, 3);

    fake->failingContentRequests = 2;
    clock->advance(5);
    EXPECT_THROW(ScreenSource::windows(), CaptureFileError);
}

TEST_F(ScreenSourceRules, OnlyOrdinaryVisibleWindowsOfOtherAppsAreOffered) {
    const int64_t self = getpid();
    auto w = [&](uint32_t id, Rect px, std::string title, std::function<void(WindowInfo&)> tweak = {}) {
        WindowInfo info = window(id, px, title);
        if (tweak) tweak(info);
        fake->windowList.push_back(info);
    };
    // Pixel rectangles on the 1× display unless noted.
    w(1, Rect(3000, 100, 400, 300), "front");
    w(2, Rect(3000, 100, 32, 200), "32 wide");
    w(3, Rect(3000, 100, 33, 33), "33 square");
    w(4, Rect(100, 100, 60, 60), "30 points on 2x");
    w(5, Rect(6000, 100, 100, 100), "off every display");
    w(6, Rect(3000, 100, 100, 100), "dock", [](WindowInfo& i) { i.kind = WindowKind::dock; });
    w(7, Rect(3000, 100, 100, 100), "menu", [](WindowInfo& i) { i.kind = WindowKind::menu; });
    w(8, Rect(3000, 100, 100, 100), "dialog", [](WindowInfo& i) { i.kind = WindowKind::dialog; });
    w(9, Rect(3000, 100, 100, 100), "see-through", [](WindowInfo& i) { i.opacity = 0; });
    w(10, Rect(3000, 100, 100, 100), "faint", [](WindowInfo& i) { i.opacity = 0.05; });
    w(11, Rect(3000, 100, 100, 100), "minimised", [](WindowInfo& i) { i.onScreen = false; });
    w(12, Rect(3000, 100, 100, 100), "popup", [](WindowInfo& i) { i.managed = false; });
    w(13, Rect(3000, 100, 100, 100), "ours", [&](WindowInfo& i) { i.pid = self; });
    w(14, Rect(3000, 100, 100, 100), "ours elsewhere", [&](WindowInfo& i) {
        i.pid = self;
        i.local = false;
    });
    w(15, Rect(3000, 100, 100, 100), "panel", [&](WindowInfo& i) { i.pid = self; });
    w(16, Rect(3000, 100, 100, 100), "framed panel", [&](WindowInfo& i) { i.pid = self; });
    w(17, Rect(3000, 100, 100, 100), "", [](WindowInfo& i) { i.appName = "Gamma"; });
    w(18, Rect(3000, 100, 100, 100), "", [](WindowInfo& i) { i.appName = ""; });
    ChromeWindows::insert(15);
    ChromeWindows::insert(16 + 1000);  // by its frame

    EXPECT_EQ(titles(), (std::vector<std::string>{"front", "33 square", "dialog", "faint", "ours elsewhere", "Gamma",
                                                  "창"}));
    options.includeOwnApp = true;
    EXPECT_EQ(titles(), (std::vector<std::string>{"front", "33 square", "dialog", "faint", "ours", "ours elsewhere",
                                                  "Gamma", "창"}));
    EXPECT_EQ(ScreenSource::windows()[0].rect, Rect(1560, 500, 400, 300));  // beside the 2× display in points
}

TEST_F(ScreenSourceRules, DisplayFilterLeavesOutPanelsOwnWindowsAndWhatThePreferencesHide) {
    const int64_t self = getpid();
    auto add = [&](uint32_t id, WindowKind kind, std::optional<int64_t> pid, bool onScreen = true) {
        WindowInfo w = window(id, Rect(0, 0, 100, 100));
        w.kind = kind;
        w.pid = pid;
        w.onScreen = onScreen;
        fake->windowList.push_back(w);
    };
    add(1, WindowKind::normal, std::nullopt);
    add(2, WindowKind::normal, self);
    add(3, WindowKind::normal, self, false);
    add(4, WindowKind::desktop, std::nullopt);
    add(5, WindowKind::dock, std::nullopt);
    add(6, WindowKind::notification, std::nullopt);
    add(7, WindowKind::normal, self);  // a panel
    ChromeWindows::insert(7);
    ChromeWindows::insert(99);  // shown after the content was read

    struct Case {
        const char* name;
        ContentOptions options;
        std::vector<uint32_t> excluded;
    } cases[] = {
        {"defaults", {}, {2, 3, 7, 99}},
        {"own app included", {true, false, false}, {3, 7, 99}},
        {"desktop icons hidden", {false, true, false}, {2, 3, 4, 7, 99}},
        {"widgets hidden", {false, false, true}, {2, 3, 5, 6, 7, 99}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        options = k.options;
        auto content = ScreenSource::content();
        auto monitor = ScreenSource::resolveDisplay(9, content, true);
        EXPECT_EQ(monitor.name, "RIGHT");
        EXPECT_EQ(ScreenSource::filter(monitor, content).excluded, k.excluded);
    }

    // Content read without the desktop flag does not hold desktop windows at all.
    options = {};
    ScreenSource::invalidate();
    for (const WindowInfo& w : ScreenSource::content()->windows) EXPECT_NE(w.kind, WindowKind::desktop);
}

TEST_F(ScreenSourceRules, PanelsHiddenAMomentAgoAreHandedToTheGrabForASecond) {
    // A compositing manager that fades windows out still shows a panel for a while after it was
    // hidden; the grab has to know which.
    ChromeWindows::setClock(clock);
    ChromeWindows::leaving(4242);
    clock->advance(0.5);
    ChromeWindows::leaving(4343);
    auto displays = ScreenSource::displays();
    ScreenSource::captureDisplays({displays[0]}, false);
    ASSERT_EQ(fake->grabs.size(), 1u);
    EXPECT_EQ(fake->grabs[0].leaving, (std::vector<uint32_t>{4242, 4343}));
    clock->advance(0.6);  // 1.1 s after the first, 0.6 s after the second
    ScreenSource::captureDisplays({displays[0]}, false);
    EXPECT_EQ(fake->grabs[1].leaving, (std::vector<uint32_t>{4343}));
    clock->advance(0.5);
    ScreenSource::captureDisplays({displays[0]}, false);
    EXPECT_TRUE(fake->grabs[2].leaving.empty());
    ChromeWindows::setClock(nullptr);
}

TEST_F(ScreenSourceRules, UnknownDisplayUsesTheFirstWithAWarning) {
    auto content = ScreenSource::content();
    EXPECT_EQ(ScreenSource::resolveDisplay(12345, content, true).name, "LEFT");
    EXPECT_NE(todaysLog().find("[warning] [capture] display 12345 not found, using first display"), std::string::npos);
    EXPECT_THROW(ScreenSource::resolveDisplay(12345, content, false), CaptureFileError);
    fake->monitorList.clear();
    ScreenSource::invalidate();
    EXPECT_THROW(ScreenSource::resolveDisplay(12345, ScreenSource::content(), true), CaptureFileError);
    EXPECT_EQ(ScreenSource::pointerDisplay(), std::nullopt);
    EXPECT_TRUE(ScreenSource::desktopBounds().isNull());
}

TEST_F(ScreenSourceRules, GrabsAskForTheDisplaysPixelsInTheOrderGiven) {
    auto displays = ScreenSource::displays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0], (ScreenSource::Display{7, Rect(0, 0, 1440, 900), 2, std::nullopt}));
    EXPECT_EQ(displays[1], (ScreenSource::Display{9, Rect(1440, -180, 1920, 1080), 1, std::nullopt}));

    auto slices = ScreenSource::captureDisplays({displays[1], displays[0]}, true);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].bounds, displays[1].frame);
    EXPECT_EQ(slices[1].bounds, displays[0].frame);
    EXPECT_EQ(slices[1].image.width(), 2880);
    EXPECT_EQ(slices[1].scale(), 2);
    EXPECT_EQ(fake->grabs[0].pixels, Rect(2880, 0, 1920, 1080));
    EXPECT_TRUE(fake->grabs[0].cursor);
    EXPECT_THROW(ScreenSource::captureDisplays({}, false), CaptureFileError);

    // A 1440 × 900 point display previews at 512 × 320.
    Image preview = ScreenSource::preview(displays[0], 512);
    EXPECT_EQ(preview.width(), 512);
    EXPECT_EQ(preview.height(), 320);
    EXPECT_FALSE(fake->grabs.back().cursor);
}

TEST_F(ScreenSourceRules, UndersizedWindowGrabFallsBackToTheRegion) {
    ScreenSource::Window target{window(1, Rect(3000, 100, 400, 300)), Rect(3000, 500, 400, 300), "w", "App"};
    struct Case {
        int width, height;
        bool fallsBack;
    } cases[] = {{300, 225, false}, {299, 300, true}, {400, 224, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        fake->grabs.clear();
        fake->windowImage = [&](uint32_t) { return test::FakeScreenService::solid(k.width, k.height); };
        auto grabbed = ScreenSource::captureWindow(target, false, true, true);
        EXPECT_EQ(grabbed.scale, 1);
        if (k.fallsBack) {
            ASSERT_EQ(fake->grabs.size(), 1u);  // the display under the window
            EXPECT_EQ(fake->grabs[0].pixels, Rect(2880, 0, 1920, 1080));
            EXPECT_EQ(grabbed.image.width(), 400);
            EXPECT_EQ(grabbed.image.height(), 300);
        } else {
            EXPECT_TRUE(fake->grabs.empty());
            EXPECT_EQ(grabbed.image.width(), k.width);
        }
        if (k.fallsBack) {
            EXPECT_THROW(ScreenSource::captureWindow(target, false, true, false), CaptureFileError);
        }
    }
    EXPECT_NE(todaysLog().find("window capture fell back to region: 캡처할 화면이나 창을 찾을 수 없어요."),
              std::string::npos);

    // Parked beyond every display there is nothing to fall back to.
    fake->windowImage = nullptr;
    ScreenSource::Window parked{window(2, Rect(9000, 0, 100, 100)), Rect(9000, 0, 100, 100), "w", "App"};
    EXPECT_THROW(ScreenSource::captureWindow(parked, false, false, true), CaptureFileError);
}
