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

// A click as Qt delivers it: the press, then the release at the same place.
void click(ScreenSelection& session, Point at) {
    session.mouseDown(at, 1, 0);
    session.mouseUp(at, 0);
}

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

    click(*session, inPixel(20, 40));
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
        click(*session, at);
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
    click(*session, inPixel(1, 1));
    EXPECT_EQ(completions, 0) << "nothing to read: the click picks nothing";
    EXPECT_FALSE(overlays->last().loupe);
    session->overlayKeyDown(key(kEscape));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result);
}

// Where the overlays can show displays frozen on the window system's side, nothing is grabbed:
// the magnifier and the pick read back only the pixels around the pointer, and they are the
// frozen pixels exactly, on either display and up to their edges.
TEST_F(SelectionTest, PickingOverDisplaysFrozenOnTheWindowSystemReadsOnlyAroundThePointer) {
    const std::vector<CaptureSlice> expected = frames();
    struct Case {
        const char* name;
        Point at;
        size_t display;
        int x, y;  // the pixel picked, in that display's image
    } cases[] = {
        {"the green pixel", inPixel(20, 40), 0, 20, 40},
        {"the top-left corner", inPixel(0, 0), 0, 0, 0},
        {"the bottom-right corner of A", Point{399.9, 0.1}, 0, 799, 599},
        {"the second display's last pixel", Point{899.5, 0.5}, 1, 499, 399},
        {"the second display's first pixel", Point{400.2, 399.8}, 1, 0, 0},
        // Where the window system puts the pointer over a top row: on the display's top edge.
        {"A's top-left corner itself", Point{0, 300}, 0, 0, 0},
        {"B's top-left corner itself", Point{400, 400}, 1, 0, 0},
        {"A's top edge", Point{10, 300}, 0, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        grabs = freezes = 0;
        overlays->showsFrozen = true;
        pointerAtStart = c.at;
        start(picking());
        EXPECT_EQ(freezes, 1);
        EXPECT_EQ(grabs, 0) << "no display travels to us";
        EXPECT_TRUE(overlays->backdrops.empty());
        ASSERT_EQ(overlays->frozen.size(), 2u);
        const Image& image = expected[c.display].image;
        const PixelBGRA want = image.pixel(c.x, c.y);
        ASSERT_TRUE(overlays->last().loupe);
        const app::OverlayLoupe& loupe = *overlays->last().loupe;
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", want.r, want.g, want.b);
        EXPECT_EQ(loupe.hex, std::optional<std::string>(hex));
        // The magnifier's pixels are the frozen ones around the pointer, clipped at the edges.
        ASSERT_TRUE(loupe.image);
        ASSERT_EQ(loupe.image->width(), int(loupe.visible.width()));
        ASSERT_EQ(loupe.image->height(), int(loupe.visible.height()));
        for (int y = 0; y < loupe.image->height(); ++y)
            for (int x = 0; x < loupe.image->width(); ++x)
                ASSERT_EQ(loupe.image->pixel(x, y),
                          image.pixel(int(loupe.visible.minX()) + x, int(loupe.visible.minY()) + y));
        int64_t read = 0;
        for (const auto& weak : frozenScreens)
            if (auto screen = weak.lock()) read += screen->pixelsRead;
        EXPECT_LE(read, 96 * 96) << "one block around the pointer, not a display";

        click(*session, c.at);
        ASSERT_EQ(completions, 1);
        ASSERT_TRUE(result && result->color);
        EXPECT_EQ(*result->color, want);
        for (const auto& weak : frozenScreens)
            EXPECT_TRUE(weak.expired()) << "the copies go with the overlays";
    }
}

TEST_F(SelectionTest, FrozenOnTheWindowSystemOnlyForPickingAndOnlyWhereItWorks) {
    struct Case {
        const char* name;
        bool picking, showsFrozen, freezeWorks, backdropNeeded;
        int freezes, grabs;
    } cases[] = {
        {"picking over overlays that show them", true, true, true, false, 1, 0},
        {"picking where they cannot be frozen: grabbed", true, true, false, false, 1, 1},
        {"picking over overlays that cannot show them: grabbed", true, false, true, false, 0, 1},
        {"an area selection over opaque overlays keeps its grab", false, true, true, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        grabs = freezes = 0;
        overlays->showsFrozen = c.showsFrozen;
        overlays->backdropNeeded = c.backdropNeeded;
        freezeWorks = c.freezeWorks;
        pointerAtStart = inPixel(20, 40);
        start(c.picking ? picking() : ScreenSelection::Options{});
        EXPECT_EQ(freezes, c.freezes);
        EXPECT_EQ(grabs, c.grabs);
        EXPECT_EQ(overlays->backdrops.size(), size_t(2 * c.grabs));
        if (!c.picking) continue;
        ASSERT_TRUE(overlays->last().loupe);
        EXPECT_EQ(overlays->last().loupe->hex, std::optional<std::string>("#12C234"));
        click(*session, inPixel(20, 40));
        ASSERT_TRUE(result && result->color);
        EXPECT_EQ(*result->color, kGreen);
    }
}
