// The selection session's mouse: drawing and its threshold, picking a window or an element with a
// click, the adjustable selection (move, resize, outside clicks, double-clicks, fixed sizes) and the
// geometry the session takes from the shared selection rules.
#include "SelectionFixture.h"

using namespace capture;
using namespace capture::test;
using Action = ToolbarButtonSetting::Action;
using Phase = ScreenSelection::Phase;

TEST_F(SelectionTest, ADragConfirmsOnlyWhenWiderAndTallerThanFivePoints) {
    struct Case {
        Point from, to;
        std::optional<Rect> confirmed;
    };
    const Case cases[] = {
        {{100, 200}, {105, 195}, std::nullopt},              // 5 × 5
        {{100, 200}, {105, 150}, std::nullopt},              // 5 wide
        {{100, 200}, {300, 197}, std::nullopt},              // 3 tall
        {{100, 200}, {105.5, 194}, Rect(100, 194, 5.5, 6)},  // just over
        {{300, 100}, {120, 250}, Rect(120, 100, 180, 150)},  // drawn up and to the left
        {{380, 250}, {620, 50}, Rect(380, 50, 240, 200)},    // across both displays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
        reset();
        start();
        drag(c.from, c.to);
        if (c.confirmed) {
            ASSERT_TRUE(result);
            EXPECT_TRUE(result->isRegion());
            EXPECT_EQ(result->rect(), *c.confirmed);
        } else {
            EXPECT_EQ(completions, 0);
            EXPECT_EQ(session->phase(), Phase::idle);
            EXPECT_FALSE(session->selection());
        }
    }
}

TEST_F(SelectionTest, AClickPicksTheFrontWindowOrTheElementUnderIt) {
    const auto front = makeWindow(1, Rect(50, 50, 200, 150), "Front");
    const auto back = makeWindow(2, Rect(100, 100, 250, 150), "Back");
    preferences.autoDetectWindows = true;
    ScreenSelection::Options o;
    o.windows = {front, back};

    start(o);
    session->mouseDown(Point{120, 120}, 1, 0);
    EXPECT_EQ(session->phase(), Phase::pending);
    session->mouseDragged(Point{122.5, 122}, 0);  // 3.2 points: still a click
    EXPECT_EQ(session->phase(), Phase::pending);
    session->mouseUp(Point{122.5, 122}, 0);
    ASSERT_TRUE(result && result->isWindow());
    EXPECT_EQ(result->windowValue()->title, "Front");

    reset();
    start(o);
    session->mouseMoved(Point{120, 120});
    session->setDetectedElement(Rect(110, 110, 40, 20));
    EXPECT_EQ(overlays->last().hole, Rect(110, 110, 40, 20));
    session->mouseDown(Point{120, 120}, 1, 0);
    session->mouseUp(Point{120, 120}, 0);
    ASSERT_TRUE(result && result->isRegion());
    EXPECT_EQ(result->rect(), Rect(110, 110, 40, 20));

    // Four points of travel turn the press into a drawn area.
    reset();
    start(o);
    session->mouseDown(Point{120, 120}, 1, 0);
    session->mouseDragged(Point{124, 120}, 0);
    EXPECT_EQ(session->phase(), Phase::dragging);
    session->mouseDragged(Point{200, 180}, 0);
    session->mouseUp(Point{200, 180}, 0);
    ASSERT_TRUE(result && result->isRegion());
    EXPECT_EQ(result->rect(), Rect(120, 120, 80, 60));
}

TEST_F(SelectionTest, WindowModeClickInAdjustModeKeepsTheTopLeftAndGrowsToFifty) {
    ScreenSelection::Options o;
    o.adjust = true;
    o.windows = {makeWindow(3, Rect(100, 200, 30, 20), "Small")};
    o.selectingWindow = true;
    start(o);
    session->mouseDown(Point{110, 210}, 1, 0);
    ASSERT_EQ(session->phase(), Phase::adjusting);
    EXPECT_EQ(*session->selection(), Rect(100, 170, 50, 50));  // top edge 220 kept
    EXPECT_FALSE(session->selectingWindow());
    // The grown rectangle is no longer the window: Return hands over a region.
    EXPECT_TRUE(session->overlayKeyDown(key(kReturn)));
    ASSERT_TRUE(result && result->isRegion());
}

TEST_F(SelectionTest, AdjustingMovesAndResizesWithinTheDesktop) {
    adjusting(Rect(50, 50, 200, 100));
    // Inside: move, clamped to the desktop's bounds (0, 0, 900, 400).
    session->mouseDown(Point{100, 100}, 1, 0);
    EXPECT_EQ(session->phase(), Phase::moving);
    EXPECT_EQ(session->cursor(), app::SelectionCursor::closedHand);
    session->mouseDragged(Point{100, 500}, 0);
    EXPECT_EQ(*session->selection(), Rect(50, 300, 200, 100));
    session->mouseUp(Point{100, 500}, 0);
    EXPECT_EQ(session->phase(), Phase::adjusting);

    // The bottom-right corner handle (y up: the bottom is the minimum y).
    session->mouseDown(Point{250, 300}, 1, 0);
    EXPECT_EQ(session->phase(), Phase::resizing);
    session->mouseDragged(Point{90, 390}, 0);
    EXPECT_EQ(*session->selection(), Rect(50, 350, 50, 50));  // never below 50 on a side
    session->mouseUp(Point{90, 390}, 0);
    EXPECT_EQ(session->phase(), Phase::adjusting);
    EXPECT_EQ(completions, 0);
}

TEST_F(SelectionTest, OutsideAnAdjustableSelectionAClickCancelsAndADragStartsAgain) {
    adjusting(Rect(50, 50, 100, 100));
    session->mouseDown(Point{300, 300}, 1, 0);
    EXPECT_EQ(session->phase(), Phase::outside);
    session->mouseDragged(Point{302, 302}, 0);
    session->mouseUp(Point{302, 302}, 0);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result);

    reset();
    adjusting(Rect(50, 50, 100, 100));
    session->mouseDown(Point{300, 300}, 1, 0);
    session->mouseDragged(Point{304, 300}, 0);
    EXPECT_EQ(session->phase(), Phase::dragging);
    session->mouseDragged(Point{380, 240}, 0);
    session->mouseUp(Point{380, 240}, 0);
    EXPECT_EQ(session->phase(), Phase::adjusting);
    EXPECT_EQ(*session->selection(), Rect(300, 240, 80, 60));
}

TEST_F(SelectionTest, DoubleClickInsideTheSelection) {
    const Rect r(50, 50, 200, 100);
    // Without a toolbar: the region.
    adjusting(r);
    session->mouseDown(Point{100, 100}, 1, 0);
    session->mouseUp(Point{100, 100}, 0);
    session->mouseDown(Point{100, 100}, 2, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rect(), r);

    // A toolbar without a double-click action: nothing.
    reset();
    adjusting(r, toolbarWith({button(Action::copy)}));
    session->mouseDown(Point{100, 100}, 2, 0);
    EXPECT_TRUE(session->isOpen());
    EXPECT_FALSE(handled);

    // With one: the window while the selection is still the window's rectangle.
    reset();
    ScreenSelection::Options o;
    o.adjust = true;
    o.windows = {makeWindow(4, Rect(60, 60, 120, 90), "Viewer")};
    o.selectingWindow = true;
    o.toolbar = toolbarWith({button(Action::copy)}, Action::pin);
    start(o);
    session->mouseDown(Point{100, 100}, 1, 0);
    session->mouseDown(Point{100, 100}, 2, 0);
    ASSERT_TRUE(handled);
    EXPECT_EQ(handled->second, Action::pin);
    EXPECT_TRUE(handled->first.isWindow());
}

TEST_F(SelectionTest, ANudgedWindowSelectionBecomesARegion) {
    ScreenSelection::Options o;
    o.adjust = true;
    o.windows = {makeWindow(4, Rect(60, 60, 120, 90), "Viewer")};
    o.selectingWindow = true;
    o.toolbar = toolbarWith({button(Action::copy)});
    start(o);
    session->mouseDown(Point{100, 100}, 1, 0);
    EXPECT_TRUE(session->selectedWindow());
    session->overlayKeyDown(key(kRight));
    EXPECT_FALSE(session->selectedWindow());
    session->overlayKeyDown(key(kReturn));
    ASSERT_TRUE(handled);
    EXPECT_TRUE(handled->first.isRegion());
    EXPECT_EQ(handled->first.rect(), Rect(61, 60, 120, 90));
}

TEST_F(SelectionTest, AFixedSizeIsPlacedCentredOnTheClickInsideTheDesktop) {
    preferences.lastFixedSize = Size{200, 100};
    ScreenSelection::Options o;
    o.adjust = true;
    start(o);
    session->mouseDown(Point{850, 380}, 1, 0);
    EXPECT_EQ(session->phase(), Phase::adjusting);
    EXPECT_EQ(*session->selection(), Rect(700, 300, 200, 100));
}

TEST_F(SelectionTest, RightButtonCancelsInAnyPhase) {
    for (int phase = 0; phase < 3; ++phase) {
        reset();
        if (phase == 0) start();
        if (phase == 1) {
            start();
            session->mouseDown(Point{10, 10}, 1, 0);
        }
        if (phase == 2) adjusting(Rect(50, 50, 100, 100));
        session->rightMouseDown();
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(result);
    }
}

TEST_F(SelectionTest, SizeChoicesReshapeTheSelectionAndAreRemembered) {
    adjusting(Rect(50, 50, 400, 300));
    session->choose(ScreenSelection::SizeChoice::ofRatio(SelectionRatio(16, 9)));
    expectNear(*session->selection(), Rect(50, 87.5, 400, 225));  // left edge and vertical centre kept
    EXPECT_EQ(preferences.lastRatio, SelectionRatio(16, 9));

    session->choose(ScreenSelection::SizeChoice::flip());
    EXPECT_EQ(session->ratio(), SelectionRatio(9, 16));
    expectNear(*session->selection(),
               Rect(137.5, 0, 225, 400));  // swapped about the centre, then kept inside

    preferences.customSizes = {{1, 1}, {2, 2}, {3, 3}, {225, 400}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
    session->choose(ScreenSelection::SizeChoice::saveCurrent());
    EXPECT_EQ(preferences.customSizes,
              (std::vector<Size>{{225, 400}, {1, 1}, {2, 2}, {3, 3}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}));

    session->choose(ScreenSelection::SizeChoice::ofFixed(Size{1920, 1080}));
    EXPECT_EQ(*session->selection(), Rect(0, 0, 900, 400));  // no larger than the desktop
    EXPECT_EQ(preferences.lastFixedSize, (Size{1920, 1080}));
    EXPECT_EQ(preferences.lastRatio, SelectionRatio(9, 16));
}

// The size menu writes the stored preferences while other writers (the settings window, another
// thread) change theirs: no writer may drop another's change by saving a copy it read earlier.
TEST_F(SelectionTest, SizeChoicesNeverDropWhatAnotherWriterStoredMeanwhile) {
    CapturePreferences::update([](CapturePreferences& p) {
        p.fileNameTemplate.clear();
        p.customSizes.clear();
    });
    ScreenSelection::Options o;
    o.adjust = true;
    SelectionEnvironment env = environment();
    // The application's own store and writers.
    env.loadPreferences = nullptr;
    env.updatePreferences = nullptr;
    session = ScreenSelection::create(
        std::move(o), [](std::optional<ScreenSelection::Result>) {}, std::move(env));
    session->show();
    drag(Point{50, 250}, Point{450, 50});
    ASSERT_EQ(session->phase(), ScreenSelection::Phase::adjusting);

    constexpr int kWrites = 150;
    std::thread other([] {
        for (int i = 0; i < kWrites; ++i)
            CapturePreferences::update([](CapturePreferences& p) { p.fileNameTemplate += "x"; });
    });
    const SelectionRatio ratios[] = {SelectionRatio(16, 9), SelectionRatio(4, 3)};
    for (int i = 0; i < kWrites; ++i) session->choose(ScreenSelection::SizeChoice::ofRatio(ratios[i % 2]));
    other.join();

    const CapturePreferences stored = CapturePreferences::box().load();
    EXPECT_EQ(stored.fileNameTemplate.size(), size_t(kWrites)) << "another writer's changes were lost";
    EXPECT_EQ(stored.lastRatio, ratios[(kWrites - 1) % 2]) << "the session's last choice was lost";
    session->finish(std::nullopt);
}
