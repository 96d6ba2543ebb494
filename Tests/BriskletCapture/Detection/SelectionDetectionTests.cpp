// The window and element under the pointer over a scripted probe: time moves only when the test
// advances the scheduler, and probe work and its answers run only when the test drains them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/Selection/SelectionDetection.h"

using namespace capture;
using namespace capture::app;

namespace {

ScreenSource::Window window(std::string title, Rect rect, std::optional<int64_t> pid, bool local = true) {
    ScreenSource::Window w;
    w.rect = rect;
    w.title = std::move(title);
    w.source.pid = pid;
    w.source.local = local;
    w.source.pixels = rect;
    return w;
}

struct ProbeCall {
    int32_t pid;
    Point point;
    platform::ScreenGeometry space;
    Rect within;
};

// Front to back: "front" overlaps the right part of nothing and the left part of "back".
const std::vector<ScreenSource::Window> kWindows = {
    window("front", Rect(0, 0, 400, 300), 10),
    window("back", Rect(200, 100, 400, 300), 20),
    window("ownerless", Rect(1000, 0, 200, 200), std::nullopt),
    window("remote", Rect(1300, 0, 200, 200), 30, false),
};

class Detection : public ::testing::Test {
protected:
    Detection() {
        preferences.autoDetectWindows = true;
        preferences.detectElements = true;
        services.scheduler = scheduler;
        services.background = background;
        services.main = main;
        services.accessibilityTrusted = [this] {
            ++trustAsked;
            return trusted;
        };
        services.space = [] { return platform::ScreenGeometry({{Rect(0, 0, 1920, 1080), 1}}); };
        services.probe = [this](int32_t pid, Point p, const platform::ScreenGeometry& space,
                                const Rect& within) {
            calls.push_back({pid, p, space, within});
            return answer;
        };
    }

    SelectionDetection& detection() {
        if (!detection_) detection_ = std::make_unique<SelectionDetection>(services, [this] { ++updates; });
        return *detection_;
    }

    void move(Point p, bool idle = true, bool selectingWindow = false) {
        detection().queryElement({p, windows, preferences, selectingWindow, idle});
    }

    // The pointer rests until the lookup has answered.
    void rest() {
        scheduler->advance(SelectionDetection::kRestSeconds);
        background->drain();
        main->drain();
    }

    // Puts a known element on screen: a move into "front" and its answer.
    void detect(Rect element) {
        answer = element;
        move(Point{element.midX(), element.midY()});
        rest();
        ASSERT_EQ(detection().element(), element);
    }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    SelectionDetection::Services services;
    CapturePreferences preferences;
    std::vector<ScreenSource::Window> windows = kWindows;
    bool trusted = true;
    int trustAsked = 0;
    std::optional<Rect> answer;
    std::vector<ProbeCall> calls;
    int updates = 0;
    std::unique_ptr<SelectionDetection> detection_;
};

TEST(WindowUnder, FrontmostWindowHoldingThePointWithHalfOpenEdges) {
    struct Case {
        Point point;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {{250, 150}, "front"},       // in the overlap the earlier window wins
        {{500, 350}, "back"},        // only the back window
        {{0, 0}, "front"},           // minimum edges are inside
        {{400, 150}, "back"},        // front's maximum x edge is outside it
        {{100, 300}, std::nullopt},  // front's maximum y edge is outside it, and back does not start yet
        {{399.5, 299.5}, "front"},   // just inside the maximum corner
        {{700, 700}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto found = SelectionDetection::windowUnder(kWindows, c.point);
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        ASSERT_EQ(found.has_value(), c.title.has_value());
        if (found) {
            EXPECT_EQ(found->title, *c.title);
        }
    }
    EXPECT_FALSE(SelectionDetection::windowUnder({}, Point{1, 1}));
}

TEST_F(Detection, AsksOnceAfterTheRestWithTheWindowsOwnerAndRectangle) {
    move({250, 150});
    scheduler->advance(0.039);
    background->drain();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(detection().querying());

    answer = Rect(220, 120, 60, 30);
    scheduler->advance(0.001);
    ASSERT_EQ(background->drain(), 1u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pid, 10);
    EXPECT_EQ(calls[0].point, (Point{250, 150}));
    EXPECT_EQ(calls[0].space.frame(0), Rect(0, 0, 1920, 1080));
    EXPECT_EQ(calls[0].within, Rect(0, 0, 400, 300));
    // The answer waits for the main thread.
    EXPECT_FALSE(detection().element());
    EXPECT_EQ(updates, 0);

    main->drain();
    EXPECT_EQ(detection().element(), Rect(220, 120, 60, 30));
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(detection().querying());
}

TEST_F(Detection, AMovingPointerAsksOnlyWhereItComesToRest) {
    for (int i = 0; i < 10; ++i) {
        move({10.0 + 20 * i, 50});
        scheduler->advance(0.02);
        background->drain();
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scheduler->activeTimers(), 1u);
    rest();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].point, (Point{190, 50}));
}

TEST_F(Detection, NoLookupWhileThePointerStaysInsideTheElement) {
    detect(Rect(50, 50, 100, 40));
    calls.clear();
    for (Point p : {Point{50, 50}, Point{149.5, 89.5}, Point{100, 70}}) {
        move(p);
        EXPECT_FALSE(detection().querying());
    }
    scheduler->advance(1);
    background->drain();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(detection().element(), Rect(50, 50, 100, 40));

    // Its maximum edge is outside: leaving there starts one lookup, and the old element stays known
    // (unused by the drawing, which wants it to hold the pointer) until the answer replaces it.
    answer = Rect(150, 50, 30, 30);
    move({150, 70});
    EXPECT_TRUE(detection().querying());
    EXPECT_EQ(detection().element(), Rect(50, 50, 100, 40));
    rest();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(detection().element(), Rect(150, 50, 30, 30));
}

TEST_F(Detection, AnAbsentAnswerClearsTheElement) {
    detect(Rect(50, 50, 100, 40));
    answer.reset();
    move({300, 200});
    rest();
    EXPECT_FALSE(detection().element());
    EXPECT_EQ(updates, 2);
}

TEST_F(Detection, ConditionsThatRuleDetectionOutClearTheElementAndAskNothing) {
    struct Case {
        const char* name;
        Point point{100, 70};
        bool idle = true;
        bool selectingWindow = false;
        bool autoDetectWindows = true;
        bool detectElements = true;
    };
    const Case cases[] = {
        {"window detection off", {100, 70}, true, false, false, true},
        {"element detection off", {100, 70}, true, false, true, false},
        {"window mode", {100, 70}, true, true},
        {"dragging", {100, 70}, false},
        {"no window under the pointer", {900, 900}},
        {"window without an owner", {1100, 100}},
        {"window of another machine", {1400, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        detection_.reset();
        calls.clear();
        preferences.autoDetectWindows = true;
        preferences.detectElements = true;
        detect(Rect(50, 50, 100, 40));
        calls.clear();

        preferences.autoDetectWindows = c.autoDetectWindows;
        preferences.detectElements = c.detectElements;
        // Where the pointer is still inside the known element, which would otherwise keep it.
        move(c.point, c.idle, c.selectingWindow);
        EXPECT_FALSE(detection().element());
        EXPECT_FALSE(detection().querying());
        rest();
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(Detection, WithoutAccessibilityNothingIsAskedAndThePermissionIsReadOncePerSession) {
    trusted = false;
    move({900, 900});  // no window: the permission is not even asked
    EXPECT_EQ(trustAsked, 0);
    for (int i = 0; i < 5; ++i) {
        move({100.0 + i, 100});
        rest();
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(detection().element());
    EXPECT_EQ(trustAsked, 1);
}

TEST_F(Detection, ALateAnswerIsDropped) {
    // Overtaken while the probe was running: the probe finishes, its answer counts for nothing.
    answer = Rect(10, 10, 20, 20);
    move({15, 15});
    scheduler->advance(SelectionDetection::kRestSeconds);
    background->drain();
    move({300, 200});
    main->drain();
    EXPECT_FALSE(detection().element());
    EXPECT_EQ(updates, 0);

    // The newer lookup goes through.
    answer = Rect(290, 190, 20, 20);
    rest();
    EXPECT_EQ(detection().element(), Rect(290, 190, 20, 20));
    EXPECT_EQ(updates, 1);
}

TEST_F(Detection, ALookupOvertakenBeforeItRunsNeverReachesTheProbe) {
    move({15, 15});
    scheduler->advance(SelectionDetection::kRestSeconds);  // handed to the background, not yet run
    move({300, 200});
    background->drain();
    EXPECT_TRUE(calls.empty());
}

TEST_F(Detection, NothingArrivesAfterTheSessionEnded) {
    answer = Rect(10, 10, 20, 20);
    move({15, 15});
    scheduler->advance(SelectionDetection::kRestSeconds);
    background->drain();
    detection().finish();
    main->drain();
    EXPECT_FALSE(detection().element());
    EXPECT_EQ(updates, 0);

    // Moves after the end start nothing.
    move({300, 200});
    EXPECT_FALSE(detection().querying());
    EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(Detection, WorkLeftBehindByADestroyedDetectionDoesNothing) {
    answer = Rect(10, 10, 20, 20);
    move({15, 15});
    scheduler->advance(SelectionDetection::kRestSeconds);
    detection_.reset();
    background->drain();
    main->drain();
    EXPECT_EQ(updates, 0);

    // Also when it goes while resting: the timer is cancelled with it.
    move({15, 15});
    detection_.reset();
    EXPECT_EQ(scheduler->activeTimers(), 0u);
}

}  // namespace
