// The scrolling capture's session over a scripted screen: a tall page shown in a region of one
// display, scrolled by a fake wheel, frames read through the real stitcher, saved through the
// real file writer; main-actor and detached work run when the test drains them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Tools/ScrollCapture.h"
#include "BriskletCapture/Tools/ScrollCapturePanels.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "Support/FakeScreenService.h"
#include "Support/ScrollPages.h"
#include "Support/TempDir.h"

using namespace capture;
using app::ScrollCapture;
namespace ScreenSource = app::ScreenSource;
namespace fs = std::filesystem;

namespace {

constexpr int kPageRows = 1400, kPageWidth = 300;
// The region: 300 × 400 points at (100, 100) on an 800 × 600 display, so its top-left pixel is
// (100, 100) too.
const Rect kRegion(100, 100, kPageWidth, 400);
constexpr int kVisible = 400, kNotch = 80;
constexpr int64_t kTargetPid = 4242;

Image tallPage() {
    ImageBuffer b(kPageWidth, kPageRows);
    for (int y = 0; y < kPageRows; ++y) {
        const uint32_t h = capture::test::pageHash(uint32_t(y) + 99);
        for (int x = 0; x < kPageWidth; ++x) {
            const uint32_t block = capture::test::pageHash(h + uint32_t(x / 40));
            b.setPixel(x, y, PixelBGRA{uint8_t(block), uint8_t(block >> 8), uint8_t(h), 255});
        }
    }
    return Image(std::move(b));
}

platform::WindowInfo window(uint32_t id, int64_t pid,
                            platform::WindowKind kind = platform::WindowKind::normal) {
    platform::WindowInfo w;
    w.id = id;
    w.topLevel = id + 1000;
    w.pixels = Rect(50, 50, 500, 500);
    w.pid = pid;
    w.kind = kind;
    return w;
}

// A wheel over a scripted window list that scrolls the page by one notch's pixels.
struct FakeWheel : platform::ScrollWheel {
    bool can = true;
    std::vector<platform::WindowInfo> list;
    int* offset = nullptr;
    int notches = 0;
    std::vector<Point> at;
    bool available() override { return can; }
    std::vector<platform::WindowInfo> windows() override { return list; }
    bool scrollDown(Point pixel, int count) override {
        notches += count;
        at.push_back(pixel);
        *offset = std::min(*offset + count * kNotch, kPageRows - kVisible);
        return true;
    }
};

// A capture controller that answers region choices as the test says.
struct ChoosingCapture : app::CaptureService {
    std::vector<std::function<void(std::optional<Rect>)>> asked;
    void start(app::CaptureMode) override {}
    void shoot(const Rect&) override {}
    bool ensurePermission() override { return true; }
    void chooseRegion(bool forRecording, std::function<void(std::optional<Rect>)> completion) override {
        EXPECT_FALSE(forRecording);
        asked.push_back(std::move(completion));
    }
};

// An executor whose work the test runs in any order.
struct HeldExecutor : Executor {
    std::vector<std::function<void()>> held;
    void post(std::function<void()> work) override { held.push_back(std::move(work)); }
};

class ScrollCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainActor::setExecutor(main);
        defaults = std::make_unique<UserDefaults>(dir.file("defaults.json"));
        CapturePreferences prefs;
        prefs.save = true;
        prefs.folder = Url::fileURL(dir.file("Shots"));
        CapturePreferences::box(*defaults).save(prefs);
        wheel->offset = &offset;
        wheel->list = {window(77, kTargetPid)};
        bus.captured = [this](const MediaItem& item) { captured.push_back(item); };
        bus.notify = [this](const std::string& title, const std::optional<std::string>&) {
            notices.push_back(title);
        };
        services.bus = &bus;
        services.background = background;
        services.scheduler = scheduler;
        services.clock = scheduler->clock();
        services.defaults = defaults.get();
        services.managedFolder = Url::fileURL(dir.file("Managed"));
        services.displays = [this] { return displays; };
        services.grab = [this](const ScreenSource::Display&) {
            ++grabs;
            ImageBuffer screen(800, 600);
            screen.fill(PixelBGRA{30, 30, 30, 255});
            for (int r = 0; r < kVisible; ++r)
                std::memcpy(screen.row(100 + r) + 100 * 4, page.row(offset + r), size_t(kPageWidth) * 4);
            return std::vector<CaptureSlice>{{Image(std::move(screen)), displays.front().frame}};
        };
        services.toPixels = [](Point p) { return p; };
        services.mainHeight = [] { return 600.0; };
        services.wheel = wheel;
        services.ownPid = 1;
        services.panels = false;
    }
    void TearDown() override {
        scroll.reset();
        drain();
        MainActor::setExecutor(nullptr);
    }

    std::shared_ptr<ScrollCapture> make() {
        scroll = ScrollCapture::create(services);
        return scroll;
    }
    void drain() {
        while (main->drain() + background->drain() > 0) {
        }
    }
    // Runs the automatic loop until it stops by itself.
    void runAutomatic() {
        for (int i = 0; i < 200 && scroll->busy(); ++i) {
            drain();
            scheduler->advance(0.2);
        }
        drain();
    }

    test::TempDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeWheel> wheel = std::make_shared<FakeWheel>();
    std::vector<ScreenSource::Display> displays = {{1, Rect(0, 0, 800, 600), 1, std::nullopt}};
    Image page = tallPage();
    int offset = 0;
    int grabs = 0;
    app::AppBus bus;
    std::vector<MediaItem> captured;
    std::vector<std::string> notices;
    ScrollCapture::Services services;
    std::shared_ptr<ScrollCapture> scroll;
};

bool rowsEqual(const Image& a, int aRow, const Image& b, int bRow, int count) {
    for (int r = 0; r < count; ++r)
        if (std::memcmp(a.row(aRow + r), b.row(bRow + r), size_t(a.width()) * 4) != 0) return false;
    return true;
}

}  // namespace

TEST_F(ScrollCaptureTest, AutomaticScrollingReadsThePageToItsEndAndSavesItAsOneScrollingCapture) {
    make();
    ASSERT_TRUE(scroll->begin(kRegion));
    EXPECT_TRUE(scroll->busy());
    drain();
    EXPECT_EQ(scroll->count(), 1);
    EXPECT_EQ(scroll->status(), ScrollCapture::kAcceptedManual);
    ASSERT_TRUE(scroll->scrollTarget().has_value());
    EXPECT_EQ(scroll->scrollTarget()->window, 77u);
    // The centre of the region, top-left origin: (250, 600 − 300).
    EXPECT_EQ(scroll->scrollTarget()->point, (Point{250, 300}));

    scroll->startAutomatic();
    EXPECT_TRUE(scroll->automatic());
    runAutomatic();
    EXPECT_FALSE(scroll->busy());
    EXPECT_FALSE(scroll->automatic());
    EXPECT_EQ(scroll->status(), ScrollCapture::kUnchangedAuto);
    // 1000 rows to go at 80 a notch: 13 notches that move the page, then one against its end
    // after which the still page is looked at twice.
    EXPECT_EQ(wheel->notches, 14);
    EXPECT_EQ(scroll->count(), 1 + 13);
    for (const Point& p : wheel->at) EXPECT_EQ(p, (Point{250, 300}));
    EXPECT_TRUE(scroll->hasPreview());

    scroll->save();
    EXPECT_TRUE(scroll->saving());
    drain();
    ASSERT_EQ(captured.size(), 1u);
    const MediaItem& item = captured[0];
    EXPECT_EQ(item.source, MediaItem::Source::scrolling);
    EXPECT_EQ(item.kind, MediaItem::Kind::image);
    EXPECT_EQ(item.url.pathExtension(), "png");
    EXPECT_EQ(item.url.lastPathComponent().rfind("브리스클릿 스크롤 ", 0), 0u) << item.url.path();
    EXPECT_EQ(fs::path(item.url.path()).parent_path(), fs::path(dir.file("Shots")));
    EXPECT_EQ(item.pixelSize, (std::optional<Size>(Size{kPageWidth, kPageRows})));
    const Image written = CaptureFiles::readImage(item.url);
    ASSERT_EQ(written.height(), kPageRows);
    EXPECT_TRUE(rowsEqual(written, 0, page, 0, kPageRows)) << "the whole page, every row once";
    // A saved session is over.
    EXPECT_FALSE(scroll->open());
    EXPECT_EQ(scroll->count(), 0);
    EXPECT_FALSE(scroll->busy());
}

TEST_F(ScrollCaptureTest, ManualReadingAsksForAScrollWhenNothingMovedAndTakesTheNextFrameAfterOne) {
    make();
    ASSERT_TRUE(scroll->begin(kRegion));
    drain();
    scroll->captureNext();
    drain();
    EXPECT_EQ(scroll->status(), ScrollCapture::kUnchangedManual);
    EXPECT_EQ(scroll->count(), 1);
    offset = 150;
    scroll->captureNext();
    drain();
    EXPECT_EQ(scroll->status(), ScrollCapture::kAcceptedManual);
    EXPECT_EQ(scroll->count(), 2);
    // Scrolled back up: the frame is refused and the stitcher keeps what it had.
    offset = 100;
    scroll->captureNext();
    drain();
    EXPECT_EQ(scroll->status(), ScrollCapture::kNoOverlap);
    EXPECT_EQ(scroll->count(), 2);
    EXPECT_EQ(wheel->notches, 0) << "manual reading never turns the wheel";
}

TEST_F(ScrollCaptureTest, StoppingKeepsTheFramesAndCancellingDropsTheSessionWithoutLateReports) {
    make();
    ASSERT_TRUE(scroll->begin(kRegion));
    drain();
    scroll->startAutomatic();
    drain();
    scheduler->advance(0.45);
    drain();
    ASSERT_EQ(scroll->count(), 2);
    ASSERT_TRUE(scroll->busy());  // waiting after the next notch
    scroll->stopAutomatic();
    EXPECT_EQ(scroll->status(), ScrollCapture::kStopped);
    EXPECT_FALSE(scroll->busy());
    EXPECT_FALSE(scroll->automatic());
    drain();
    scheduler->advance(2);
    drain();
    EXPECT_EQ(scroll->count(), 2);
    EXPECT_EQ(wheel->notches, 2);

    // "취소" while a frame is being composed: the frame in flight reports nothing afterwards.
    offset += 100;
    scroll->captureNext();
    main->drain();  // the grab ran, its composition waits
    ASSERT_EQ(background->pending(), 1u);
    scroll->clear();
    drain();
    EXPECT_EQ(scroll->status(), "");
    EXPECT_EQ(scroll->count(), 0);
    EXPECT_FALSE(scroll->busy());
    EXPECT_FALSE(scroll->open());
}

TEST_F(ScrollCaptureTest, AutomaticScrollingStopsWhenTheWindowUnderTheCentreChanges) {
    struct Case {
        const char* name;
        bool beforeNotch;  // the change happens before the next notch, else during the wait after it
        const char* status;
        int notches;
    };
    for (const Case& c : {Case{"replaced", true, ScrollCapture::kTargetChanged, 1},
                          Case{"covered", false, ScrollCapture::kTargetCovered, 1}}) {
        offset = 0;
        wheel->notches = 0;
        wheel->list = {window(77, kTargetPid)};
        make();
        ASSERT_TRUE(scroll->begin(kRegion));
        drain();
        scroll->startAutomatic();
        if (c.beforeNotch) {
            drain();
            scheduler->advance(0.45);  // the first notch's frame is read; the loop goes on
            wheel->list.insert(wheel->list.begin(), window(88, 5151));
            drain();
        } else {
            drain();
            wheel->list.insert(wheel->list.begin(), window(88, 5151));
            scheduler->advance(0.45);
            drain();
        }
        EXPECT_EQ(scroll->status(), c.status) << c.name;
        EXPECT_EQ(wheel->notches, c.notches) << c.name;
        EXPECT_FALSE(scroll->busy()) << c.name;
        EXPECT_GE(scroll->count(), 1) << c.name << ": frames taken so far stay";
        scroll->clear();
    }
}

TEST_F(ScrollCaptureTest, AutomaticScrollingNeedsWheelInputAndAnOrdinaryWindowAtTheCentre) {
    wheel->can = false;
    make();
    ASSERT_TRUE(scroll->begin(kRegion));
    drain();
    scroll->startAutomatic();
    EXPECT_EQ(scroll->status(), ScrollCapture::kNoPermission);
    EXPECT_FALSE(scroll->busy());
    scroll->clear();

    wheel->can = true;
    wheel->list = {window(5, 1)};  // one of ours at the centre
    ASSERT_TRUE(scroll->begin(kRegion));
    drain();
    EXPECT_FALSE(scroll->scrollTarget().has_value());
    scroll->startAutomatic();
    EXPECT_EQ(scroll->status(), ScrollCapture::kNoTarget);
    EXPECT_EQ(wheel->notches, 0);
    // The manual way stays open.
    offset = 120;
    scroll->captureNext();
    drain();
    EXPECT_EQ(scroll->count(), 2);
}

TEST_F(ScrollCaptureTest, WindowLookupDecidesByTheFirstWindowAtThePointThatItDoesNotLookThrough) {
    using platform::WindowKind;
    auto transparent = window(3, 900);
    transparent.opacity = 0.0;
    auto elsewhere = window(4, 901);
    elsewhere.pixels = Rect(0, 0, 10, 10);
    auto hidden = window(6, 902);
    hidden.onScreen = false;
    auto popup = window(7, 903);
    popup.managed = false;
    auto noPid = window(8, 0);
    noPid.pid.reset();
    struct Case {
        const char* name;
        std::vector<platform::WindowInfo> list;
        std::optional<uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {"an ordinary window", {window(10, 500)}, 10u},
        {"a panel in front of it", {window(11, 501, WindowKind::utility), window(10, 500)}, std::nullopt},
        {"one of ours in front of it", {window(12, 1), window(10, 500)}, std::nullopt},
        {"our click-through frame in front of it", {window(13, 1), window(10, 500)}, 10u},
        {"a transparent one in front of it", {transparent, window(10, 500)}, 10u},
        {"one elsewhere, one hidden, one without a process",
         {elsewhere, hidden, noPid, window(10, 500)},
         10u},
        {"an override-redirect popup in front of it", {popup, window(10, 500)}, std::nullopt},
        {"the desktop alone", {window(14, 504, WindowKind::desktop)}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto target = ScrollCapture::windowAt(c.list, Point{100, 100}, Point{7, 8}, 1, {13});
        ASSERT_EQ(target.has_value(), c.expected.has_value()) << c.name;
        if (!target) continue;
        EXPECT_EQ(target->window, *c.expected) << c.name;
        EXPECT_EQ(target->pid, 500) << c.name;
        EXPECT_EQ(target->point, (Point{7, 8})) << c.name;
    }
}

TEST_F(ScrollCaptureTest, StepIsFifteenPercentOfTheRegionBetweenOneAndOneHundredTwenty) {
    for (auto [height, step] : std::vector<std::pair<double, int>>{{100, 15}, {1000, 120}, {5, 1}, {479, 71}})
        EXPECT_EQ(ScrollCapture::stepFor(height), step) << height;
}

TEST_F(ScrollCaptureTest, BeginLetsTheUserChooseAndStartsOnTheChosenRegionOnly) {
    ChoosingCapture chooser;
    services.capture = &chooser;
    make();
    scroll->begin();
    ASSERT_EQ(chooser.asked.size(), 1u);
    chooser.asked[0](std::nullopt);  // cancelled
    EXPECT_FALSE(scroll->open());
    scroll->begin();
    ASSERT_EQ(chooser.asked.size(), 2u);
    chooser.asked[1](kRegion);
    EXPECT_TRUE(scroll->open());
    drain();
    EXPECT_EQ(scroll->count(), 1);
    // While a session is open no new choice is offered.
    scroll->begin();
    EXPECT_EQ(chooser.asked.size(), 2u);
}

TEST_F(ScrollCaptureTest, ARegionOverTwoDisplaysIsRefusedAndAnOpenSessionIsNotReplaced) {
    displays.push_back({2, Rect(800, 0, 800, 600), 1, std::nullopt});
    make();
    EXPECT_FALSE(scroll->begin(Rect(700, 100, 200, 200)));
    EXPECT_EQ(notices, std::vector<std::string>{ScrollCapture::kOtherDisplays});
    EXPECT_FALSE(scroll->open());
    EXPECT_FALSE(scroll->busy());
    drain();
    EXPECT_EQ(grabs, 0);

    ASSERT_TRUE(scroll->begin(kRegion));
    drain();
    EXPECT_FALSE(scroll->begin(Rect(900, 100, 100, 100)));
    EXPECT_EQ(scroll->region(), std::optional<Rect>(kRegion));
    EXPECT_EQ(scroll->count(), 1);
}

TEST_F(ScrollCaptureTest, AFailedSaveKeepsTheSessionAndClearingWhileSavingDoesNothing) {
    {
        std::ofstream blocker(dir.file("Blocked"));
        blocker << "a file where the folder should be";
    }
    CapturePreferences prefs = CapturePreferences::box(*defaults).load();
    prefs.folder = Url::fileURL(dir.file("Blocked"));
    prefs.format = "tiff-of-the-future";
    CapturePreferences::box(*defaults).save(prefs);
    make();
    ASSERT_TRUE(scroll->begin(kRegion));
    drain();
    scroll->save();
    scroll->clear();  // while saving: nothing happens
    EXPECT_TRUE(scroll->open());
    drain();
    EXPECT_TRUE(captured.empty());
    EXPECT_FALSE(scroll->status().empty());
    EXPECT_FALSE(scroll->busy());
    EXPECT_FALSE(scroll->saving());
    EXPECT_EQ(scroll->count(), 1);

    // Into the managed folder when the user keeps no folder; an unknown format writes PNG.
    prefs.save = false;
    CapturePreferences::box(*defaults).save(prefs);
    scroll->save();
    drain();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(fs::path(captured[0].url.path()).parent_path(), fs::path(dir.file("Managed")));
    EXPECT_EQ(captured[0].url.pathExtension(), "png");
}

// Preview jobs finish in any order: bands join in their order, an older tail never replaces a
// newer one, and a job of a session that ended is dropped.
TEST_F(ScrollCaptureTest, PreviewGrowsByBandsAndDropsStaleOrOutOfOrderWork) {
    auto held = std::make_shared<HeldExecutor>();
    services.background = held;
    make();
    auto runHeld = [&](size_t index) {
        auto work = std::move(held->held.at(index));
        held->held.erase(held->held.begin() + long(index));
        work();
        main->drain();
    };
    ASSERT_TRUE(scroll->begin(kRegion));
    main->drain();
    runHeld(0);  // composition of the first frame; its preview job is queued
    ASSERT_EQ(held->held.size(), 1u);
    const size_t firstPreview = 0;
    for (int step : {150, 150}) {
        offset += step;
        scroll->captureNext();
        main->drain();
        runHeld(held->held.size() - 1);  // composition and stitching
    }
    ASSERT_EQ(scroll->count(), 3);
    ASSERT_EQ(held->held.size(), 3u);  // three preview jobs, oldest first
    runHeld(2);                        // the newest
    const Image newestTail = scroll->previewTail();
    ASSERT_FALSE(newestTail.isNull());
    EXPECT_TRUE(scroll->previewBands().empty()) << "its bands wait for the earlier ones";
    runHeld(firstPreview);
    runHeld(0);
    EXPECT_TRUE(scroll->previewTail().sharesStorageWith(newestTail)) << "an older tail came too late";
    ASSERT_EQ(scroll->previewBands().size(), 2u);
    int height = newestTail.height();
    for (const Image& band : scroll->previewBands()) {
        EXPECT_EQ(band.width(), kPageWidth);  // narrower than the preview: not scaled
        height += band.height();
    }
    EXPECT_EQ(height, 400 + 300);

    // A preview of a session that has ended shows nowhere.
    offset += 150;
    scroll->captureNext();
    main->drain();
    runHeld(held->held.size() - 1);
    ASSERT_EQ(held->held.size(), 1u);
    scroll->clear();
    runHeld(0);
    EXPECT_FALSE(scroll->hasPreview());
}

TEST_F(ScrollCaptureTest, PanelsStartEmptyAndTheirWindowsAreLeftOutOfGrabsWhileShown) {
    auto screen = std::make_shared<test::FakeScreenService>();
    screen->monitorList = {{1, "A", Rect(0, 0, 800, 600), true}};
    ScreenSource::setService(screen);
    services.panels = true;
    make();
    ASSERT_TRUE(scroll->begin(kRegion));
    app::ScrollCapturePanels* panels = scroll->panels();
    ASSERT_NE(panels, nullptr);
    app::ScrollControls* controls = panels->controls();
    EXPECT_EQ(controls->statusLabel()->text(), QStringLiteral("첫 영역을 캡처하고 있어요…"));
    EXPECT_EQ(controls->countLabel()->text(), QStringLiteral("0장"));
    EXPECT_FALSE(controls->automaticButton()->isEnabled());
    EXPECT_FALSE(controls->saveButton()->isEnabled());
    EXPECT_FALSE(controls->nextButton()->isEnabled());
    EXPECT_TRUE(controls->cancelButton()->isEnabled());
    const int64_t frame = panels->frameWindow();
    ASSERT_NE(frame, 0);
    EXPECT_TRUE(app::ChromeWindows::numbers().count(frame));
    EXPECT_TRUE(panels->framePanel()->testAttribute(Qt::WA_TransparentForMouseEvents) ||
                panels->framePanel()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    // The frame lies 3 points outside the region on every side.
    EXPECT_EQ(panels->framePanel()->geometry(), QRect(97, 97, 306, 406));

    drain();
    EXPECT_EQ(controls->countLabel()->text(), QStringLiteral("1장"));
    EXPECT_TRUE(controls->automaticButton()->isEnabled());
    EXPECT_TRUE(controls->saveButton()->isEnabled());
    EXPECT_EQ(controls->statusLabel()->text(), QString::fromUtf8(ScrollCapture::kAcceptedManual));

    scroll->clear();
    EXPECT_EQ(scroll->panels(), nullptr);
    EXPECT_FALSE(app::ChromeWindows::numbers().count(frame));
    QApplication::processEvents();
    ScreenSource::reset();
}

TEST(ScrollCapturePanels, PanelStandsTwentyFromTheRightEdgeUnlessTheAreaIsTooNarrow) {
    const QSize panel(448, 200);
    EXPECT_EQ(app::ScrollCapturePanels::panelOrigin(QRect(0, 30, 1920, 1050), panel),
              QPoint(1920 - 448 - 20, 48));
    EXPECT_EQ(app::ScrollCapturePanels::panelOrigin(QRect(1920, 0, 1280, 1024), panel),
              QPoint(1920 + 1280 - 468, 18));
    // Narrower than the panel plus 28: 8 from the left edge.
    EXPECT_EQ(app::ScrollCapturePanels::panelOrigin(QRect(100, 0, 475, 600), panel), QPoint(108, 18));
}
