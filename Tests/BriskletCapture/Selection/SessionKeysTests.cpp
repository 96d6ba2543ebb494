// The selection session's keys, fed as synthetic key presses: Return by phase, Tab, Space, the
// arrows, Escape and the letters (toolbar letters, C, the window toggle key), in the order the
// session tries them.
#include <functional>

#include "SelectionFixture.h"

using namespace capture;
using namespace capture::test;
using Action = ToolbarButtonSetting::Action;
using Phase = ScreenSelection::Phase;

namespace {

struct KeyCase {
    const char* name;
    std::function<void()> setup;
    platform::KeyPress press;
    bool handled;
    std::function<void()> check;
};

}  // namespace

TEST_F(SelectionTest, ReturnActsByPhaseAndMode) {
    const Rect r(50, 50, 200, 100);
    const Rect previousOnA(10, 10, 80, 60);
    const auto w = makeWindow(7, Rect(420, 20, 300, 200), "Editor");
    std::vector<KeyCase> cases = {
        {"adjusting with a toolbar: the first visible button's action, after the completion",
         [&] {
             adjusting(r,
                       toolbarWith({button(Action::copy, false), button(Action::save), button(Action::pin)}));
         },
         key(kReturn), true,
         [&] {
             EXPECT_EQ(completions, 1);
             EXPECT_FALSE(result);
             ASSERT_TRUE(handled);
             EXPECT_EQ(handled->second, Action::save);
             EXPECT_EQ(handled->first.rect(), r);
             EXPECT_TRUE(handled->first.isRegion());
             EXPECT_EQ(events, (std::vector<std::string>{"completion", "handler"}));
         }},
        {"keypad Enter is Return", [&] { adjusting(r, toolbarWith({button(Action::pin)})); }, key(kEnter),
         true,
         [&] {
             ASSERT_TRUE(handled);
             EXPECT_EQ(handled->second, Action::pin);
         }},
        {"adjusting with every button hidden confirms the region",
         [&] { adjusting(r, toolbarWith({button(Action::copy, false)})); }, key(kReturn), true,
         [&] {
             ASSERT_TRUE(result);
             EXPECT_EQ(result->rect(), r);
             EXPECT_FALSE(handled);
         }},
        {"adjusting without a toolbar confirms the region", [&] { adjusting(r); }, key(kReturn), true,
         [&] {
             ASSERT_TRUE(result);
             EXPECT_EQ(result->rect(), r);
         }},
        {"idle with whole-display picking toggles it, even with a previous region",
         [&] {
             ScreenSelection::Options o;
             o.allowsDisplay = true;
             o.previousRegion = previousOnA;
             o.windows = {w};
             start(o);
             session->toggleWindowMode();
             ASSERT_TRUE(session->selectingWindow());
         },
         key(kReturn), true,
         [&] {
             EXPECT_EQ(completions, 0);
             EXPECT_TRUE(session->selectingDisplay());
             EXPECT_FALSE(session->selectingWindow());
             EXPECT_TRUE(session->overlayKeyDown(key(kReturn)));
             EXPECT_FALSE(session->selectingDisplay());
         }},
        {"window mode takes the window under the pointer",
         [&] {
             ScreenSelection::Options o;
             o.windows = {w};
             o.selectingWindow = true;
             start(o);
             session->mouseMoved(Point{500, 100});
         },
         key(kReturn), true,
         [&] {
             ASSERT_TRUE(result && result->isWindow());
             EXPECT_EQ(result->windowValue()->source.id, 7u);
         }},
        {"window mode with no window under the pointer stays open",
         [&] {
             ScreenSelection::Options o;
             o.windows = {w};
             o.selectingWindow = true;
             start(o);
             session->mouseMoved(Point{100, 100});
         },
         key(kReturn), true, [&] { EXPECT_TRUE(session->isOpen()); }},
        {"idle recalls the previous region",
         [&] {
             ScreenSelection::Options o;
             o.previousRegion = previousOnA;
             start(o);
         },
         key(kReturn), true,
         [&] {
             ASSERT_TRUE(result);
             EXPECT_EQ(result->rect(), previousOnA);
         }},
        {"a previous region on no display is ignored",
         [&] {
             ScreenSelection::Options o;
             o.previousRegion = Rect(2000, 2000, 50, 50);
             start(o);
         },
         key(kReturn), true,
         [&] {
             EXPECT_EQ(completions, 0);
             EXPECT_TRUE(session->isOpen());
         }},
        {"while drawing Return is not the session's",
         [&] {
             start();
             session->mouseDown(Point{10, 10}, 1, 0);
             session->mouseDragged(Point{60, 60}, 0);
         },
         key(kReturn), false, [&] { EXPECT_EQ(session->phase(), Phase::dragging); }},
    };
    for (KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.setup();
        EXPECT_EQ(session->overlayKeyDown(c.press), c.handled);
        c.check();
    }
}

TEST_F(SelectionTest, TabEscapeAndArrowsAreAlwaysConsumed) {
    const Rect r(50, 50, 200, 100);
    const auto w = makeWindow(7, Rect(420, 20, 300, 200), "Editor");
    auto withWindows = [&] {
        ScreenSelection::Options o;
        o.windows = {w};
        start(o);
    };
    std::vector<KeyCase> cases = {
        {"Tab in idle toggles window mode", withWindows, key(kTab), true,
         [&] {
             EXPECT_TRUE(session->selectingWindow());
             EXPECT_EQ(overlays->cursor, app::SelectionCursor::camera);
         }},
        {"Tab while drawing changes nothing",
         [&] {
             withWindows();
             session->mouseDown(Point{10, 10}, 1, 0);
             session->mouseDragged(Point{60, 60}, 0);
         },
         key(kTab), true, [&] { EXPECT_FALSE(session->selectingWindow()); }},
        {"Tab with no candidate windows changes nothing", [&] { start(); }, key(kTab), true,
         [&] { EXPECT_FALSE(session->selectingWindow()); }},
        {"Escape in idle cancels", [&] { start(); }, key(kEscape), true,
         [&] {
             EXPECT_EQ(completions, 1);
             EXPECT_FALSE(result);
         }},
        {"Escape while drawing cancels",
         [&] {
             start();
             session->mouseDown(Point{10, 10}, 1, 0);
             session->mouseDragged(Point{60, 60}, 0);
         },
         key(kEscape), true, [&] { EXPECT_EQ(completions, 1); }},
        {"Escape with a toolbar never reaches the handler",
         [&] { adjusting(r, toolbarWith({button(Action::copy)})); }, key(kEscape), true,
         [&] {
             EXPECT_EQ(completions, 1);
             EXPECT_FALSE(handled);
         }},
        {"Left nudges by a point", [&] { adjusting(r); }, key(kLeft), true,
         [&] { EXPECT_EQ(*session->selection(), Rect(49, 50, 200, 100)); }},
        {"Shift-Right nudges by ten", [&] { adjusting(r); }, key(kRight, KeyCodes::shift), true,
         [&] { EXPECT_EQ(*session->selection(), Rect(60, 50, 200, 100)); }},
        {"Option-Up grows upwards, the top-left corner staying", [&] { adjusting(r); },
         key(kUp, KeyCodes::option), true, [&] { EXPECT_EQ(*session->selection(), Rect(50, 49, 200, 101)); }},
        {"Option-Down never makes it shorter than 50", [&] { adjusting(Rect(50, 50, 200, 50)); },
         key(kDown, KeyCodes::option), true, [&] { EXPECT_EQ(session->selection()->height(), 50); }},
        {"Down at the bottom of the desktop stays inside it", [&] { adjusting(Rect(50, 0, 200, 100)); },
         key(kDown), true, [&] { EXPECT_EQ(*session->selection(), Rect(50, 0, 200, 100)); }},
        {"arrows outside adjusting change nothing", [&] { start(); }, key(kUp), true,
         [&] { EXPECT_FALSE(session->selection()); }},
    };
    for (KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.setup();
        EXPECT_EQ(session->overlayKeyDown(c.press), c.handled);
        c.check();
    }
}

TEST_F(SelectionTest, LettersTryToolbarThenColourThenWindowToggle) {
    const Rect r(50, 50, 200, 100);
    const auto w = makeWindow(7, Rect(420, 20, 300, 200), "Editor");
    auto idleWithWindows = [&] {
        ScreenSelection::Options o;
        o.windows = {w};
        start(o);
    };
    auto magnified = [&] {
        scroll(1);
        ASSERT_EQ(session->zoom(), 2);
    };
    std::vector<KeyCase> cases = {
        {"a toolbar letter runs its button",
         [&] {
             adjusting(r, toolbarWith({button(Action::copy, true, "c"), button(Action::save, true, "S")}));
         },
         key(kS), true,
         [&] {
             ASSERT_TRUE(handled);
             EXPECT_EQ(handled->second, Action::save);
         }},
        {"a hidden button's letter does nothing",
         [&] {
             adjusting(r, toolbarWith({button(Action::copy), button(Action::save, false, "S")}));
         },
         key(kS), false, [&] { EXPECT_TRUE(session->isOpen()); }},
        {"toolbar letters ignore Command",
         [&] { adjusting(r, toolbarWith({button(Action::save, true, "S")})); }, key(kS, KeyCodes::command),
         false, [&] { EXPECT_FALSE(handled); }},
        {"with the magnifier on, the toolbar's C wins while adjusting",
         [&] {
             ScreenSelection::Options o;
             o.adjust = true;
             o.snapshots = frames();
             o.toolbar = toolbarWith({button(Action::copy, true, "C")});
             start(o);
             drag(Point{50, 150}, Point{250, 50});
             magnified();
         },
         key(kC), true,
         [&] {
             ASSERT_TRUE(handled);
             EXPECT_EQ(handled->second, Action::copy);
             EXPECT_TRUE(copied.empty());
         }},
        {"with the magnifier on, C copies the colour elsewhere",
         [&] {
             ScreenSelection::Options o;
             o.snapshots = frames();
             o.toolbar = toolbarWith({button(Action::copy, true, "C")});
             start(o);
             magnified();
         },
         key(kC), true, [&] { EXPECT_EQ(copied.size(), 1u); }},
        {"C with the magnifier off is no key of the session", [&] { start(); }, key(kC), false,
         [&] { EXPECT_TRUE(copied.empty()); }},
        {"C with Shift copies nothing",
         [&] {
             ScreenSelection::Options o;
             o.snapshots = frames();
             start(o);
             magnified();
         },
         key(kC, KeyCodes::shift), false, [&] { EXPECT_TRUE(copied.empty()); }},
        {"the window toggle key toggles window mode", idleWithWindows, key(kA), true,
         [&] { EXPECT_TRUE(session->selectingWindow()); }},
        {"the window toggle key with Shift is left to the system", idleWithWindows, key(kA, KeyCodes::shift),
         false, [&] { EXPECT_FALSE(session->selectingWindow()); }},
        {"a stored toggle key in lower case still matches",
         [&] {
             preferences.windowToggleKey = "s";
             idleWithWindows();
         },
         key(kS), true,
         [&] {
             EXPECT_TRUE(session->selectingWindow());
             preferences.windowToggleKey = "A";
         }},
    };
    for (KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.setup();
        EXPECT_EQ(session->overlayKeyDown(c.press), c.handled);
        c.check();
    }
}

TEST_F(SelectionTest, SpaceMovesTheRectangleBeingDrawnUntilReleased) {
    start();
    session->mouseDown(Point{100, 200}, 1, 0);
    session->mouseDragged(Point{150, 150}, 0);
    EXPECT_TRUE(session->overlayKeyDown(key(kSpace)));
    EXPECT_TRUE(session->spaceMoveRunning());
    EXPECT_FALSE(session->overlayKeyDown(key(kSpace)));  // a repeat while moving is not the session's
    session->mouseDragged(Point{170, 140}, 0);
    EXPECT_EQ(*session->selection(), Rect(120, 140, 50, 50));
    session->overlayKeyUp(key(kSpace));
    EXPECT_FALSE(session->spaceMoveRunning());
    // Drawing goes on from the moved anchor.
    session->mouseDragged(Point{200, 130}, 0);
    EXPECT_EQ(*session->selection(), Rect(120, 130, 80, 60));
    session->mouseUp(Point{200, 130}, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rect(), Rect(120, 130, 80, 60));
}

TEST_F(SelectionTest, ModifierChangesRedoTheDragWithoutMoving) {
    start();
    session->mouseDown(Point{100, 200}, 1, 0);
    session->mouseDragged(Point{180, 160}, 0);
    EXPECT_EQ(*session->selection(), Rect(100, 160, 80, 40));
    session->overlayFlagsChanged(KeyCodes::shift);
    EXPECT_EQ(session->selection()->width(), session->selection()->height());
    session->overlayFlagsChanged(KeyCodes::option);
    EXPECT_EQ(*session->selection(), Rect(20, 160, 160, 80));  // centred on the anchor
}
