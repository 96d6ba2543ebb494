// Stream set-up over a scripted screen: which display and scale a target is recorded from, the
// stream's settings, which windows its filter leaves out, and when the filter is refreshed.
#include <gtest/gtest.h>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Recording/RecordingStream.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "Support/FakeScreenService.h"

using namespace capture;
using namespace capture::app;
using platform::WindowInfo;

namespace {

WindowInfo windowInfo(uint32_t id, Rect pixels, bool ours = false) {
    WindowInfo w;
    w.id = id;
    w.topLevel = id + 1000;
    w.pixels = pixels;
    w.title = "w" + std::to_string(id);
    if (ours) w.pid = int64_t(getpid());
    return w;
}

class StreamSetup : public ::testing::Test {
protected:
    void SetUp() override {
        fake = std::make_shared<test::FakeScreenService>();
        // A 1440 × 900 point display at 2× and a 1× display of 1920 × 1080 to its right, from
        // x 1440 in points.
        fake->monitorList = {{7, "LEFT", Rect(0, 0, 2880, 1800), true},
                             {9, "RIGHT", Rect(2880, 0, 1920, 1080), false}};
        ScreenSource::setService(fake);
        ScreenSource::setScaleLookup([](const std::string& n) { return n == "LEFT" ? 2.0 : 1.0; });
        MainActor::setExecutor(executor);
    }
    void TearDown() override {
        executor->drain();
        for (int64_t n :
             std::vector<int64_t>(ChromeWindows::numbers().begin(), ChromeWindows::numbers().end()))
            ChromeWindows::remove(n);
        ScreenSource::reset();
    }
    RecordingTarget windowTarget(Rect rect) {
        RecordingTarget t;
        t.kind = RecordingTarget::Kind::window;
        ScreenSource::Window w;
        w.source = windowInfo(42, Rect());
        w.rect = rect;
        t.window = w;
        t.area = rect;
        return t;
    }

    std::shared_ptr<test::FakeScreenService> fake;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    RecordingPreferences preferences;
};

}  // namespace

TEST_F(StreamSetup, WindowTakesTheScaleOfTheDisplayHoldingMostOfIt) {
    // Global points: LEFT is (0, 0, 1440, 900); RIGHT keeps its top-left pixel, (2880, -180,
    // 1920, 1080).
    struct Case {
        Rect rect;
        Size pixels;
    } cases[] = {
        {Rect(100, 100, 400, 300), {800, 600}},      // on LEFT
        {Rect(1340, 100, 400, 300), {400, 300}},     // 100 on LEFT, 300 on RIGHT (from 1440)
        {Rect(1240, 100, 400, 300), {800, 600}},     // equal parts: the earlier display
        {Rect(1560, 100, 100.5, 50.25), {101, 50}},  // halves away from zero
    };
    for (const Case& k : cases) {
        ResolvedTarget r = RecordingStreamSetup::resolve(windowTarget(k.rect), preferences, {});
        EXPECT_EQ(r.pixelSize, k.pixels) << k.rect.minX();
        EXPECT_TRUE(r.isWindow);
        EXPECT_EQ(r.filter.kind, StreamFilter::Kind::window);
        EXPECT_EQ(r.filter.window, 42u);
        EXPECT_EQ(r.area, k.rect);
        EXPECT_FALSE(r.sourceRect);
    }
}

TEST_F(StreamSetup, DisplayAndRegionTargetsUseTheScreensAsTheyAreNow) {
    RecordingTarget display;
    display.kind = RecordingTarget::Kind::display;
    display.display =
        ScreenSource::Display{9, Rect(0, 0, 10, 10), 3.0, std::nullopt};  // stale frame and scale
    ResolvedTarget d = RecordingStreamSetup::resolve(display, preferences, {});
    EXPECT_EQ(d.pixelSize, (Size{1920, 1080}));
    EXPECT_EQ(d.filter.display.id, 9u);
    EXPECT_FALSE(d.isWindow);

    display.display->id = 1234;  // unplugged
    try {
        RecordingStreamSetup::resolve(display, preferences, {});
        ADD_FAILURE() << "a display that is gone resolves to nothing";
    } catch (const CaptureFileError& e) {
        EXPECT_EQ(e.code(), CaptureFileError::noAvailableContent);
    }

    // A region across both displays is recorded from the one holding more of it, in its pixels.
    RecordingTarget region;
    region.kind = RecordingTarget::Kind::region;
    region.area = Rect(1340, 100, 400, 200);
    ResolvedTarget r = RecordingStreamSetup::resolve(region, preferences, {});
    EXPECT_EQ(r.filter.display.id, 9u);
    ASSERT_TRUE(r.sourceRect);
    EXPECT_EQ(r.pixelSize, (Size{300, 200}));
    platform::ScreenStreamConfiguration screen =
        RecordingStreamSetup::screenConfiguration(r, RecordingStreamSetup::configuration(r, preferences));
    // RIGHT's top edge is at global y 900, so the region's top (y 300) is 600 points below it.
    EXPECT_EQ(*r.sourceRect, Rect(0, 600, 300, 200));
    EXPECT_EQ(screen.pixels, Rect(2880, 600, 300, 200));

    region.area = Rect(-5000, -5000, 200, 200);
    EXPECT_THROW(RecordingStreamSetup::resolve(region, preferences, {}), RecordingErrors::Failure);
}

TEST_F(StreamSetup, ConfigurationFollowsThePreferences) {
    struct Case {
        int fps;
        Size pixels;
        RecordingMaxResolution limit;
        int depth;
        bool scales;
    } cases[] = {
        {30, {1920, 1080}, RecordingMaxResolution::original, 5, false},
        {60, {1920, 1080}, RecordingMaxResolution::original, 8, false},
        {30, {1921, 1080}, RecordingMaxResolution::original, 5, false},  // one less after evening
        {30, {3840, 2160}, RecordingMaxResolution::fhd1080, 5, true},
    };
    for (const Case& k : cases) {
        ResolvedTarget r;
        r.pixelSize = k.pixels;
        preferences.fps = k.fps;
        preferences.maxResolution = k.limit;
        preferences.cursor = k.fps == 60;
        preferences.systemAudio = k.fps != 60;
        StreamConfiguration c = RecordingStreamSetup::configuration(r, preferences);
        auto [w, h] = RecordingEncoding::outputSize(k.pixels, k.fps, k.limit);
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
        EXPECT_EQ(c.queueDepth, k.depth);
        EXPECT_EQ(c.scalesToFit, k.scales) << k.pixels.width;
        EXPECT_EQ(c.fps, k.fps);
        EXPECT_EQ(c.showsCursor, k.fps == 60);
        EXPECT_EQ(c.capturesAudio, k.fps != 60);
        EXPECT_TRUE(c.excludesCurrentProcessAudio);
        EXPECT_EQ(c.sampleRate, 48000);
        EXPECT_EQ(c.channelCount, 2);
    }
    preferences.format = RecordingFileFormat::mov;
    preferences.fps = 30;
    StreamConfiguration c;
    c.width = 1920;
    c.height = 1080;
    c.fps = 30;
    EXPECT_EQ(RecordingStreamSetup::startedLine(c, preferences), "started 1920x1080 30fps h264 mov");
    RecordingWriter::Configuration w =
        RecordingStreamSetup::writerConfiguration(Url::fileURL("/tmp/a.mov"), preferences, c);
    EXPECT_EQ(w.fileType, RecordingFileFormat::mov);
    EXPECT_FALSE(w.codec.isHEVC()) << "this machine never takes HEVC";
    EXPECT_EQ(w.width, 1920);
}

TEST_F(StreamSetup, FilterLeavesOutOurWindowsAndIsRefreshedOnlyWhenOwnWindowsAreRecorded) {
    fake->windowList = {windowInfo(1, Rect(0, 0, 100, 100)), windowInfo(2, Rect(0, 0, 100, 100), true),
                        windowInfo(3, Rect(0, 0, 100, 100), true)};
    RecordingTarget region;
    region.kind = RecordingTarget::Kind::region;
    region.area = Rect(100, 100, 400, 300);

    // Own windows not recorded: every one of ours is left out, none of the others.
    ResolvedTarget r = RecordingStreamSetup::resolve(region, preferences, {});
    EXPECT_EQ(r.filter.excluded, (std::vector<uint32_t>{2, 3}));
    EXPECT_FALSE(RecordingStreamSetup::refreshedFilter(r, false, {3}));

    // Own windows recorded: only the chrome is left out, and a refresh picks up new chrome.
    preferences.includeOwnApp = true;
    r = RecordingStreamSetup::resolve(region, preferences, {3});
    EXPECT_EQ(r.filter.excluded, (std::vector<uint32_t>{3}));
    auto refreshed = RecordingStreamSetup::refreshedFilter(r, true, {2, 3});
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->excluded, (std::vector<uint32_t>{2, 3}));

    // A window stream is never refreshed; nor an area on no display.
    EXPECT_FALSE(RecordingStreamSetup::refreshedFilter(
        RecordingStreamSetup::resolve(windowTarget(Rect(0, 0, 50, 50)), preferences, {}), true, {2}));
    ResolvedTarget nowhere = r;
    nowhere.area = Rect(-9000, -9000, 10, 10);
    EXPECT_FALSE(RecordingStreamSetup::refreshedFilter(nowhere, true, {2}));
}

TEST(StreamInterruption, NoticeSaysWhatIsKeptAndWhy) {
    auto [title, detail] = RecordingStreamSetup::interruptionNotice(
        std::make_exception_ptr(RecordingStreamError(RecordingStreamError::targetGone)));
    EXPECT_EQ(title, "녹화가 중단됐어요");
    EXPECT_EQ(detail, "지금까지 녹화한 부분을 저장해요. 화면 구성이 바뀌었거나 녹화 대상이 사라졌어요.");
}
