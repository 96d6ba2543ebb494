// The rules of a pinned picture: zoom and its limits, panning within the picture, fitting and
// following the window's size, the controls' places, the zoom menu's values, the keys and where
// the window opens.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CaptureCore/QuickAccess/PinKeys.h"
#include "CaptureCore/QuickAccess/PinPlacement.h"
#include "CaptureCore/QuickAccess/PinViewState.h"

using namespace capture;

namespace {

// --- zoom ---------------------------------------------------------------------------------

TEST(PinViewState, GesturesZoomWithinTheLimitsAndCentreThePictureAgain) {
    struct Case {
        const char* what;
        double start;
        double magnification;  // NaN: a Ctrl-scroll with this vertical delta instead
        double scrollDy;
        double expected;
    };
    const double scroll = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"pinch out from 1", 1, 0.5, 0, 1.5},
        {"pinch out from 7 stops at 8", 7, 0.5, 0, 8},
        {"pinch in far stops at 0.4", 0.5, -0.9, 0, 0.4},
        {"scroll up", 1, scroll, 3, 1.1},
        {"scroll down", 1, scroll, -3, 0.9},
        {"a zero delta zooms out", 1, scroll, 0, 0.9},
        {"scroll down at the minimum", 0.4, scroll, -1, 0.4},
    };
    for (const Case& c : cases) {
        PinViewState s({1000, 800});
        s.setZoom(c.start);
        s.scroll(400, -300, false, {200, 100});  // some pan, which a zoom must undo
        ASSERT_NE(s.pan(), Point{}) << c.what;
        const bool zoomChanged = std::isnan(c.magnification) ? s.scroll(0, c.scrollDy, true, {200, 100})
                                                             : s.magnify(c.magnification);
        EXPECT_TRUE(zoomChanged) << c.what;
        EXPECT_NEAR(s.zoom(), c.expected, 1e-12) << c.what;
        EXPECT_EQ(s.pan(), Point{}) << c.what;
    }
}

TEST(PinViewState, ALockedPinIgnoresEveryGesture) {
    PinViewState s({1000, 800});
    s.locked = true;
    EXPECT_FALSE(s.magnify(0.5));
    EXPECT_FALSE(s.scroll(0, 1, true, {500, 400}));
    EXPECT_FALSE(s.scroll(100, 100, false, {500, 400}));
    EXPECT_EQ(s.zoom(), 1);
    EXPECT_EQ(s.pan(), Point{});
}

TEST(PinViewState, PanningStopsAtThePicturesEdgesAndASmallPictureDoesNotPan) {
    PinViewState s({1000, 800});
    const Size view{500, 400};
    EXPECT_FALSE(s.scroll(1000, -1000, false, view));
    EXPECT_EQ(s.pan(), (Point{250, 200}));
    s.scroll(-5000, 5000, false, view);
    EXPECT_EQ(s.pan(), (Point{-250, -200}));
    s.scroll(30, 20, false, view);
    EXPECT_EQ(s.pan(),
              (Point{-220, -200}));  // y up: a scroll up moves the picture down, here held at the edge

    s.setZoom(0.4);  // 400 × 320 drawn in 500 × 400
    s.scroll(100, 100, false, view);
    EXPECT_EQ(s.pan(), Point{});
}

TEST(PinViewState, FitNeverEnlargesAndSyncFillsTheWindow) {
    struct Case {
        Size image, view;
        double fit, sync;
    };
    const Case cases[] = {
        {{100, 100}, {500, 500}, 1, 5},   {{2000, 1000}, {500, 500}, 0.4, 0.4},  // 0.25, clamped up
        {{100, 50}, {240, 180}, 1, 2.4},  {{1000, 800}, {500, 200}, 0.4, 0.4},
        {{100, 100}, {2000, 2000}, 1, 8},  // the window cannot make the zoom pass 8
    };
    for (const Case& c : cases) {
        PinViewState fitted(c.image);
        fitted.scroll(0, 0, false, {1, 1});
        fitted.fit(c.view);
        EXPECT_DOUBLE_EQ(fitted.zoom(), c.fit) << c.image.width << "x" << c.image.height;
        PinViewState synced(c.image);
        synced.sync(c.view);
        EXPECT_DOUBLE_EQ(synced.zoom(), c.sync) << c.image.width << "x" << c.image.height;
    }
    // Nothing to follow without an area.
    PinViewState empty({0, 50});
    empty.setZoom(2);
    empty.sync({240, 180});
    EXPECT_EQ(empty.zoom(), 2);
    PinViewState s({100, 50});
    s.setZoom(2);
    s.sync({0, 180});
    EXPECT_EQ(s.zoom(), 2);
}

TEST(PinViewState, LabelSamplingAndTheDrawnRectangle) {
    PinViewState s({200, 100});
    EXPECT_EQ(s.label(), "100%");
    s.setZoom(1.375);
    EXPECT_EQ(s.label(), "138%");
    s.setZoom(2.99);
    EXPECT_FALSE(s.nearestNeighbour());
    s.setZoom(3);
    EXPECT_TRUE(s.nearestNeighbour());

    s.setZoom(2);  // 400 × 200 in a 300 × 100 view: may pan 50 and 50
    s.scroll(20, 10, false, {300, 100});
    // The pan is y up, the view's coordinates run down.
    EXPECT_EQ(s.imageRect({300, 100}), (Rect{-50 + 20, -50 - (-10), 400, 200}));
}

TEST(PinViewState, ControlsStandInTheCornersAndTheBottomButtonsNeedRoom) {
    const PinViewState::Controls c = PinViewState::layout({300, 200});
    EXPECT_EQ(c.close, (Rect{8, 8, 24, 24}));
    EXPECT_EQ(c.zoomLabel, (Rect{36, 10, 46, 20}));
    EXPECT_EQ(c.lock, (Rect{268, 8, 24, 24}));
    EXPECT_EQ(c.copy, (Rect{8, 168, 24, 24}));
    EXPECT_EQ(c.edit, (Rect{36, 168, 24, 24}));
    EXPECT_EQ(c.handle, (Rect{130, 170, 40, 20}));
    EXPECT_TRUE(c.showsCopyAndEdit);
    EXPECT_TRUE(PinViewState::layout({150, 120}).showsCopyAndEdit);
    EXPECT_FALSE(PinViewState::layout({149.5, 120}).showsCopyAndEdit);
    EXPECT_FALSE(PinViewState::layout({140, 120}).showsCopyAndEdit);
}

TEST(PinViewState, APressNearTheHandleDragsTheFile) {
    const Size view{300, 200};  // handle 130 … 170 × 170 … 190
    struct Case {
        Point at;
        bool drags;
    };
    const Case cases[] = {
        {{150, 180}, true}, {{127, 180}, true},   // 3 outside on the left
        {{126, 180}, true}, {{125, 180}, false},  // 5 outside moves the window
        {{150, 167}, true}, {{150, 165}, false}, {{173, 193}, true}, {{175, 180}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinViewState::onHandle(c.at, view), c.drags) << c.at.x << "," << c.at.y;
}

TEST(PinViewState, TheZoomMenuAddsTheCurrentZoomInOrder) {
    const std::vector<double> presets{0.4, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 4.0, 8.0};
    EXPECT_EQ(PinViewState::zoomChoices(1.0), presets);
    EXPECT_EQ(PinViewState::zoomChoices(1.0005), presets);  // within 0.001 of a preset
    const std::vector<double> with = PinViewState::zoomChoices(1.37);
    ASSERT_EQ(with.size(), 10u);
    EXPECT_EQ(with[4], 1.25);
    EXPECT_EQ(with[5], 1.37);
    EXPECT_EQ(with[6], 1.5);
    EXPECT_EQ(PinViewState::percent(1.37), "137%");
    EXPECT_EQ(PinViewState::zoomChoices(0.41).front(), 0.4);
    EXPECT_EQ(PinViewState::zoomChoices(0.41)[1], 0.41);
}

// --- keys ---------------------------------------------------------------------------------

TEST(PinKeys, TheKeyTable) {
    using PinKeys::Code;
    using PinKeys::Kind;
    struct Case {
        const char* what;
        PinKeys::Key key;
        PinKeys::Action expected;
    };
    auto ctrl = [](char32_t c) {
        PinKeys::Key k;
        k.character = c;
        k.command = true;
        return k;
    };
    auto with = [](PinKeys::Key k, bool shift, bool control, bool option) {
        k.shift = shift;
        k.control = control;
        k.option = option;
        return k;
    };
    auto arrow = [](Code code) {
        PinKeys::Key k;
        k.code = code;
        return k;
    };
    PinKeys::Key escape;
    escape.code = Code::escape;
    const Case cases[] = {
        {"Esc", escape, {Kind::close, 0, {}}},
        {"Esc with modifiers", with(escape, true, true, true), {Kind::close, 0, {}}},
        {"mod+5", ctrl(U'5'), {Kind::opacity, 0.5, {}}},
        {"mod+0", ctrl(U'0'), {Kind::opacity, 1.0, {}}},
        {"mod+1", ctrl(U'1'), {Kind::opacity, 0.1, {}}},
        {"Shift+mod+5 passed on", with(ctrl(U'5'), true, false, false), {}},
        {"Super+mod+5 passed on", with(ctrl(U'5'), false, true, false), {}},
        {"mod+C", ctrl(U'c'), {Kind::copy, 0, {}}},
        {"mod+C upper case", ctrl(U'C'), {Kind::copy, 0, {}}},
        {"mod+S", ctrl(U's'), {Kind::save, 0, {}}},
        {"mod+E", ctrl(U'e'), {Kind::edit, 0, {}}},
        {"mod+W", ctrl(U'w'), {Kind::close, 0, {}}},
        {"mod+=", ctrl(U'='), {Kind::zoom, 1.25, {}}},
        {"mod++", ctrl(U'+'), {Kind::zoom, 1.25, {}}},
        {"mod+-", ctrl(U'-'), {Kind::zoom, 0.8, {}}},
        {"mod+X passed on", ctrl(U'x'), {}},
        {"a plain 5 passed on", PinKeys::Key{Code::other, U'5', false, false, false, false}, {}},
        {"left", arrow(Code::left), {Kind::move, 0, {-1, 0}}},
        {"right", arrow(Code::right), {Kind::move, 0, {1, 0}}},
        {"down", arrow(Code::down), {Kind::move, 0, {0, -1}}},
        {"up", arrow(Code::up), {Kind::move, 0, {0, 1}}},
        {"Shift+up", with(arrow(Code::up), true, false, false), {Kind::move, 0, {0, 10}}},
        {"Shift+left", with(arrow(Code::left), true, false, false), {Kind::move, 0, {-10, 0}}},
        {"Alt+left passed on", with(arrow(Code::left), false, false, true), {}},
        {"Super+left passed on", with(arrow(Code::left), false, true, false), {}},
        {"mod+left passed on",
         [] {
             PinKeys::Key k;
             k.code = Code::left;
             k.command = true;
             return k;
         }(),
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PinKeys::action(c.key), c.expected) << c.what;
}

// --- placement ----------------------------------------------------------------------------

TEST(PinPlacement, OpensAtTheCapturesTopLeftInsideTheVisibleFrame) {
    // One 1512 × 982 screen with a 38-point bar on top: visible 1512 × 944.
    const std::vector<PinPlacement::Screen> one{{{0, 0, 1512, 982}, {0, 0, 1512, 944}}};
    struct Case {
        const char* what;
        Size image;
        std::optional<Rect> source;
        Rect expected;
    };
    const Case cases[] = {
        {"top-left on the capture's", {400, 300}, Rect{100, 200, 400, 300}, {100, 200, 400, 300}},
        {"large picture, moved inside", {3000, 2000}, Rect{500, 100, 3000, 2000}, {379, 189, 1133, 755}},
        {"sticks out at the top", {400, 300}, Rect{100, 800, 400, 300}, {100, 644, 400, 300}},
        {"no source: centred", {400, 300}, std::nullopt, {556, 322, 400, 300}},
        {"a source on no screen: centred", {400, 300}, Rect{5000, 5000, 10, 10}, {556, 322, 400, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinPlacement::initial(c.image, c.source, one, {700, 500}), c.expected) << c.what;
}

TEST(PinPlacement, TheScreenComesFromTheSourceThenThePointerThenTheMain) {
    const std::vector<PinPlacement::Screen> two{{{0, 0, 1000, 800}, {0, 0, 1000, 770}},
                                                {{1000, 0, 800, 600}, {1000, 0, 800, 580}}};
    EXPECT_EQ(PinPlacement::visibleFrame(Rect{1100, 10, 50, 50}, two, {10, 10}), (Rect{1000, 0, 800, 580}));
    EXPECT_EQ(PinPlacement::visibleFrame(std::nullopt, two, {1200, 10}), (Rect{1000, 0, 800, 580}));
    EXPECT_EQ(PinPlacement::visibleFrame(Rect{9000, 0, 5, 5}, two, {9000, 9000}), (Rect{0, 0, 1000, 770}));
    EXPECT_EQ(PinPlacement::visibleFrame(std::nullopt, {}, {0, 0}), PinPlacement::fallbackVisible);
    EXPECT_TRUE(PinPlacement::growsFrom(Rect{1100, 10, 5, 5}, two));
    EXPECT_FALSE(PinPlacement::growsFrom(Rect{-500, -500, 5, 5}, two));
}

TEST(PinPlacement, GrowingOutOfTheSourceAndFollowingTheZoom) {
    // The start frame is the final size × the start scale, centred on the source.
    EXPECT_EQ(PinPlacement::towards({300, 300, 100, 100}, {0, 0, 1000, 500}), (Rect{300, 325, 100, 50}));
    const Rect visible{0, 0, 1920, 1050};
    struct Case {
        Rect frame;
        Size image;
        double zoom;
        Rect want;
        const char* why;
    };
    const Case cases[] = {
        {{100, 100, 400, 300}, {400, 300}, 1.25, {100, 25, 500, 375}, "keeps the top-left corner (y up)"},
        {{100, 100, 400, 300}, {400, 300}, 0.4, {100, 220, 240, 180}, "zooming far out stops at 240 × 180"},
        // At 8× a full-screen capture would ask for 12800 × 8400: capped with its proportions.
        {{0, 0, 1600, 1050}, {1600, 1050}, 8, {0, 0, 1600, 1050}, "capped at the visible frame"},
        {{1000, 900, 400, 100}, {400, 100}, 8, {0, 520, 1920, 480}, "wider than the frame: moved into it"},
        {{1700, 300, 400, 300}, {400, 300}, 1.25, {1420, 225, 500, 375}, "a grown window sticking out moves in"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinPlacement::zoomed(c.frame, c.image, c.zoom, visible), c.want) << c.why;

    // The window's own screen: the one it overlaps most.
    const std::vector<PinPlacement::Screen> two{{{0, 0, 1000, 800}, {0, 0, 1000, 770}},
                                                {{1000, 0, 800, 600}, {1000, 0, 800, 580}}};
    EXPECT_EQ(PinPlacement::visibleFrameOf({900, 10, 300, 200}, two), (Rect{1000, 0, 800, 580}));
    EXPECT_EQ(PinPlacement::visibleFrameOf({-900, -900, 30, 20}, two), (Rect{0, 0, 1000, 770}));
    EXPECT_EQ(PinPlacement::visibleFrameOf({0, 0, 30, 20}, {}), PinPlacement::fallbackVisible);
}

}  // namespace
