// Opening and ending a selection session: the completion runs exactly once whatever arrives late,
// the keyboard is given back on every way out, timers stop, the overlays are checked for being on
// screen, and the displays are frozen first when the overlays cannot be see-through.
#include <functional>

#include "SelectionFixture.h"

using namespace capture;
using namespace capture::test;
using Action = ToolbarButtonSetting::Action;

TEST_F(SelectionTest, TheCompletionRunsOnceAndNothingDrawsAfterIt) {
    preferences.magnifierByDefault = true;     // a snapshot grab is pending when the session ends
    preferences.showSelectionOverlay = false;  // and so are the previews
    previews = {{1, solidImage(64, 48, PixelBGRA{0, 0, 0, 255})},
                {2, solidImage(64, 51, PixelBGRA{0, 0, 0, 255})}};
    start();
    EXPECT_TRUE(ScreenSelection::active());
    session->finish(ScreenSelection::Result::region(Rect(1, 2, 30, 40)));
    EXPECT_FALSE(ScreenSelection::active());
    EXPECT_TRUE(overlays->closed);
    const int renders = overlays->renders;

    session->finish(std::nullopt);
    session->overlayKeyDown(key(kEscape));
    session->mouseDown(Point{10, 10}, 1, 0);
    session->mouseUp(Point{300, 200}, 0);
    session->rightMouseDown();
    session->setDetectedElement(Rect(0, 0, 10, 10));
    scroll(3);
    scheduler->advance(5);

    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rect(), Rect(1, 2, 30, 40));
    EXPECT_EQ(overlays->renders, renders);
    EXPECT_EQ(grabs, 0);  // the late snapshot never ran
    EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(SelectionTest, ACompletionMayDropTheSessionItCameFrom) {
    ScreenSelection::Options o;
    auto s = ScreenSelection::create(
        o,
        [this](std::optional<ScreenSelection::Result>) {
            ++completions;
            session.reset();  // the caller lets go of the session inside its completion
        },
        environment());
    session = s;
    s->show();
    s.reset();
    session->mouseDown(Point{10, 10}, 1, 0);
    session->mouseDragged(Point{60, 60}, 0);
    session->mouseUp(Point{60, 60}, 0);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(session);
    EXPECT_EQ(keyboard->releases, 1);
}

TEST_F(SelectionTest, TheKeyboardIsGivenBackOnEveryWayOut) {
    const Rect r(50, 50, 200, 100);
    struct Exit {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Exit> exits = {
        {"confirmed with Return", [&] { session->overlayKeyDown(key(kReturn)); }},
        {"cancelled with Escape", [&] { session->overlayKeyDown(key(kEscape)); }},
        {"cancelled with the right button", [&] { session->rightMouseDown(); }},
        {"cancelled by a click outside",
         [&] {
             session->mouseDown(Point{600, 300}, 1, 0);
             session->mouseUp(Point{600, 300}, 0);
         }},
        {"taken over by a toolbar action", [&] { session->perform(Action::save); }},
        {"dropped while still open", [&] { session.reset(); }},
    };
    for (const Exit& exit : exits) {
        SCOPED_TRACE(exit.name);
        reset();
        adjusting(r, toolbarWith({button(Action::copy)}));
        ASSERT_TRUE(keyboard->held());
        exit.run();
        EXPECT_FALSE(keyboard->held());
        EXPECT_EQ(keyboard->releases, 1);
        EXPECT_TRUE(overlays->closed);
    }
}

TEST_F(SelectionTest, ACompletionThatThrowsFindsTheKeyboardAlreadyReleased) {
    auto s = ScreenSelection::create(
        {},
        [this](std::optional<ScreenSelection::Result>) {
            EXPECT_FALSE(keyboard->held());
            throw std::runtime_error("controller failed");
        },
        environment());
    s->show();
    EXPECT_THROW(s->overlayKeyDown(key(kEscape)), std::runtime_error);
    EXPECT_FALSE(keyboard->held());
    EXPECT_FALSE(s->isOpen());
}

TEST_F(SelectionTest, WithoutPanelsTheSessionEndsAtOnceAndNeverTakesTheKeyboard) {
    overlays->screens.clear();
    start();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result);
    EXPECT_TRUE(keyboard->grabs.empty());
    EXPECT_FALSE(ScreenSelection::active());
    EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(SelectionTest, TheKeyboardGoesToThePanelUnderThePointerAndIsAskedForAgainForASecond) {
    pointerAtStart = Point{600, 300};  // on display B
    keyboard->refusals = 3;
    start();
    EXPECT_EQ(overlays->keyed.front(), 1u);
    scheduler->advance(0.16);
    EXPECT_TRUE(keyboard->held());
    EXPECT_EQ(keyboard->grabs, (std::vector<uint64_t>{101, 101, 101, 101}));

    reset();
    keyboard->refusals = 1000;  // another client never lets go
    start();
    scheduler->advance(3);
    EXPECT_EQ(keyboard->grabs.size(), 20u);
    EXPECT_NE(todaysLog().find("keyboard grab failed"), std::string::npos);
    EXPECT_TRUE(session->isOpen());  // still usable with the mouse
    session->rightMouseDown();
    EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(SelectionTest, AnOverlayOffScreenIsBroughtFrontThenReplacedAndLogged) {
    overlays->onScreen = {true, false};
    start();
    scheduler->advance(0.2);
    EXPECT_EQ(overlays->orderFronts, 1);
    EXPECT_EQ(overlays->replacements, 0);
    EXPECT_NE(todaysLog().find("overlay was not on screen, restored (1)"), std::string::npos);
    scheduler->advance(0.2);
    EXPECT_EQ(overlays->replacements, 1);
    EXPECT_NE(todaysLog().find("overlay was not on screen, restored (2)"), std::string::npos);
    overlays->onScreen = {false, false};
    scheduler->advance(2);
    EXPECT_EQ(overlays->orderFronts, 1);  // two checks at most
    EXPECT_EQ(overlays->replacements, 1);

    // A first check that finds every overlay shown is the last one.
    reset();
    start();
    overlays->onScreen = {true, true};
    scheduler->advance(0.2);
    overlays->onScreen = {false, false};
    scheduler->advance(2);
    EXPECT_EQ(overlays->orderFronts, 0);
}

TEST_F(SelectionTest, OpaqueOverlaysFreezeTheDisplaysBeforeTheyOpen) {
    overlays->backdropNeeded = true;
    start();
    EXPECT_EQ(grabs, 1);
    ASSERT_EQ(overlays->backdrops.size(), 2u);
    EXPECT_EQ(overlays->backdrops[1].bounds, frameB);
    EXPECT_EQ(session->snapshots().size(), 2u);  // the magnifier and the caller use the same frames

    // Frames handed in are used as they are.
    reset();
    overlays->backdropNeeded = true;
    ScreenSelection::Options o;
    o.snapshots = frames();
    start(o);
    EXPECT_EQ(grabs, 1);

    // A failed grab is logged and the selection still opens.
    reset();
    overlays->backdropNeeded = true;
    grabFails = true;
    start();
    EXPECT_TRUE(session->isOpen());
    EXPECT_TRUE(overlays->backdrops.empty());
    EXPECT_NE(todaysLog().find("overlay backdrop failed: no pixels"), std::string::npos);
}

TEST_F(SelectionTest, TheResultCarriesTheFramesTheOverlaysShowed) {
    struct Case {
        bool opaque;       // no compositing manager: the session freezes the screen itself
        bool framesGiven;  // the caller froze it (the freeze preference)
        size_t shown;
    } cases[] = {{false, false, 0}, {true, false, 2}, {false, true, 2}, {true, true, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.opaque) + std::to_string(k.framesGiven));
        reset();
        overlays->backdropNeeded = k.opaque;
        ScreenSelection::Options o;
        if (k.framesGiven) o.snapshots = frames();
        start(o);
        drag(Point{10, 10}, Point{200, 150});
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->frozen.size(), k.shown);
        for (size_t i = 0; i < k.shown; ++i) {
            EXPECT_EQ(result->frozen[i].bounds, overlays->backdrops[i].bounds);
            EXPECT_EQ(result->frozen[i].image.pixel(0, 0), overlays->backdrops[i].image.pixel(0, 0));
        }
    }

    // Frames grabbed later for the magnifier over a see-through overlay were never shown beneath
    // the selection: the result does not claim them.
    reset();
    start();
    scroll(1);
    scheduler->advance(0);
    ASSERT_EQ(session->snapshots().size(), 2u);
    drag(Point{10, 10}, Point{200, 150});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->frozen.empty());

    // A toolbar action hands the shown frames over too.
    reset();
    overlays->backdropNeeded = true;
    ScreenSelection::Options o;
    o.adjust = true;
    o.toolbar = toolbarWith({button(ToolbarButtonSetting::Action::copy)});
    start(o);
    drag(Point{10, 10}, Point{200, 150});
    session->perform(ToolbarButtonSetting::Action::copy);
    ASSERT_TRUE(handled.has_value());
    EXPECT_EQ(handled->first.frozen.size(), 2u);
}

TEST_F(SelectionTest, TheCursorFollowsThePhaseAndTheHandleUnderThePointer) {
    adjusting(Rect(100, 100, 200, 100));
    struct Case {
        Point at;
        app::SelectionCursor cursor;
    };
    const Case cases[] = {
        {{200, 200}, app::SelectionCursor::resizeUpDown}, {{100, 150}, app::SelectionCursor::resizeLeftRight},
        {{300, 200}, app::SelectionCursor::resizeNESW},   {{100, 100}, app::SelectionCursor::resizeNESW},
        {{100, 200}, app::SelectionCursor::resizeNWSE},   {{300, 100}, app::SelectionCursor::resizeNWSE},
        {{200, 150}, app::SelectionCursor::openHand},     {{500, 350}, app::SelectionCursor::crosshair},
    };
    for (const Case& c : cases) {
        session->mouseMoved(c.at);
        EXPECT_EQ(overlays->cursor, c.cursor) << c.at.x << "," << c.at.y;
    }
}
