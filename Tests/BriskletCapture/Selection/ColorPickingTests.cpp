// The selection session as the colour sampler: every display frozen, the magnifier and the hex of
// the pixel under the pointer, a click picks it, the arrow keys move the pixel, Esc cancels.
#include "SelectionFixture.h"

using namespace capture;
using namespace capture::test;

namespace {

// Points of display A (scale 2, its top at y 300) inside its image pixel (x, y).
Point inPixel(int x, int y) {
    return Point{x / 2.0 + 0.1, 300 - y / 2.0 - 0.1};
}

constexpr PixelBGRA kGreen{0x34, 0xC2, 0x12, 255}, kGround{120, 80, 40, 255};

ScreenSelection::Options picking() {
    ScreenSelection::Options o;
    o.pickColor = true;
    return o;
}

}  // namespace

TEST_F(SelectionTest, PickingFreezesEveryDisplayAndShowsTheMagnifierWithItsHex) {
    overlays->backdropNeeded = false;  // even over see-through overlays
    pointerAtStart = inPixel(20, 40);
    start(picking());
    EXPECT_EQ(grabs, 1);
    EXPECT_EQ(overlays->backdrops.size(), 2u) << "the frozen displays are what the user sees";
    ASSERT_TRUE(session->isOpen());
    EXPECT_EQ(keyboard->grabs.size(), 1u);
    const OverlayState& state = overlays->last();
    EXPECT_FALSE(state.dim) << "the screen as it is";
    EXPECT_FALSE(state.crosshair);
    EXPECT_FALSE(state.label);
    EXPECT_NE(state.guide.find("Esc"), std::string::npos);
    ASSERT_TRUE(state.loupe);
    EXPECT_EQ(state.loupe->across, 11) << "12-point cells over 140 points";
    EXPECT_EQ(state.loupe->size, 140);
    EXPECT_TRUE(state.loupe->grid);
    EXPECT_EQ(state.loupe->hex, std::optional<std::string>("#12C234"));
    EXPECT_EQ(state.loupe->crop, Rect(15, 35, 11, 11));

    session->mouseDown(inPixel(20, 40), 1, 0);
    ASSERT_EQ(completions, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->color, std::optional<PixelBGRA>(kGreen));
    EXPECT_EQ(keyboard->releases, 1);
    EXPECT_TRUE(overlays->closed);
}

TEST_F(SelectionTest, ArrowKeysMoveThePickOnePixelAndAMoveElsewhereDropsThem) {
    struct Case {
        const char* name;
        std::vector<uint32_t> keys;
        std::optional<Point> moveTo;  // before the click
        PixelBGRA picked;
    } cases[] = {
        {"left onto the green pixel", {kLeft}, std::nullopt, kGreen},
        {"right and back left twice", {kRight, kLeft, kLeft}, std::nullopt, kGreen},
        {"up then down, and left", {kUp, kDown, kLeft}, std::nullopt, kGreen},
        {"a move within the same pixel keeps the steps", {kLeft}, inPixel(21, 40), kGreen},
        {"a move to another pixel drops them", {kLeft}, inPixel(22, 40), kGround},
        {"no step", {}, std::nullopt, kGround},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        pointerAtStart = inPixel(21, 40);
        start(picking());
        for (uint32_t code : c.keys) EXPECT_TRUE(session->overlayKeyDown(key(code)));
        Point at = pointerAtStart;
        if (c.moveTo) {
            session->mouseMoved(*c.moveTo);
            at = *c.moveTo;
        }
        if (!c.keys.empty() && !c.moveTo) {
            // The magnifier follows the steps.
            EXPECT_EQ(overlays->last().loupe->hex, std::optional<std::string>(c.picked == kGreen ? "#12C234" : "#285078"));
        }
        session->mouseDown(at, 1, 0);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->color, std::optional<PixelBGRA>(c.picked));
    }
}

TEST_F(SelectionTest, PickingEndsWithNothingOnEscapeAndIgnoresTheSelectionKeys) {
    start(picking());
    for (uint32_t code : {kC, kTab, kReturn, kSpace}) EXPECT_FALSE(session->overlayKeyDown(key(code))) << code;
    EXPECT_TRUE(copied.empty()) << "C copies nothing here: a click picks";
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(session->overlayKeyDown(key(kEscape)));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result);
    EXPECT_EQ(keyboard->releases, 1);

    // A right click cancels too.
    reset();
    start(picking());
    session->rightMouseDown();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result);
}

TEST_F(SelectionTest, PickingWithoutFrozenPixelsEndsAtOnceWithNothing) {
    grabFails = true;
    start(picking());
    session->mouseDown(inPixel(1, 1), 1, 0);
    EXPECT_EQ(completions, 0) << "nothing to read: the click picks nothing";
    EXPECT_FALSE(overlays->last().loupe);
    session->overlayKeyDown(key(kEscape));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result);
}
