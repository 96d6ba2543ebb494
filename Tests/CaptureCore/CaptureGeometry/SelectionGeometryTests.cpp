#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "CaptureCore/Capture/SelectionGeometry.h"

using namespace capture;
namespace G = capture::SelectionGeometry;
using H = SelectionHandle;

namespace capture {
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
void PrintTo(SelectionHandle h, std::ostream* os) {
    *os << "handle " << static_cast<int>(h);
}
}  // namespace capture

namespace {

void expectRectNear(const Rect& actual, const Rect& expected, double eps = 1e-9) {
    EXPECT_NEAR(actual.minX(), expected.minX(), eps);
    EXPECT_NEAR(actual.minY(), expected.minY(), eps);
    EXPECT_NEAR(actual.width(), expected.width(), eps);
    EXPECT_NEAR(actual.height(), expected.height(), eps);
}

const Rect kScreen(0, 0, 1440, 900);
const Rect kWide(-1000, -1000, 3000, 3000);
const SelectionRatio k169(16, 9);

}  // namespace

TEST(SelectionHandle, CornersSitAtEvenPositionsClockwise) {
    ASSERT_EQ(allSelectionHandles.size(), 8u);
    EXPECT_EQ(allSelectionHandles.front(), H::topLeft);
    EXPECT_EQ(allSelectionHandles.back(), H::left);
    for (size_t i = 0; i < allSelectionHandles.size(); ++i) {
        const H h = allSelectionHandles[i];
        EXPECT_EQ(isCorner(h), i % 2 == 0) << i;
        const HandleEdges e = movedEdges(h);
        // A corner moves one horizontal and one vertical edge, an edge handle exactly one edge.
        EXPECT_EQ(int(e.left) + int(e.right) + int(e.top) + int(e.bottom), isCorner(h) ? 2 : 1) << i;
        EXPECT_FALSE(e.left && e.right);
        EXPECT_FALSE(e.top && e.bottom);
    }
}

TEST(SelectionGeometry, HandleUnderPointer) {
    const Rect r(100, 100, 200, 100);  // x 100...300, y 100...200 (top)
    struct Case {
        Rect rect;
        Point p;
        std::optional<H> expected;
    } cases[] = {
        {r, {100, 200}, H::topLeft},
        {r, {300, 200}, H::topRight},
        {r, {300, 100}, H::bottomRight},
        {r, {100, 100}, H::bottomLeft},
        {r, {200, 200}, H::top},
        {r, {200, 100}, H::bottom},
        {r, {100, 150}, H::left},
        {r, {300, 150}, H::right},
        // Exactly the tolerance away still hits; a hair beyond does not.
        {r, {90, 150}, H::left},
        {r, {310, 150}, H::right},
        {r, {200, 210}, H::top},
        {r, {200, 90}, H::bottom},
        {r, {89.99, 150}, std::nullopt},
        {r, {200, 210.01}, std::nullopt},
        {r, {91, 209}, H::topLeft},
        {r, {200, 150}, std::nullopt},
        {Rect(0, 0, 200, 200), {100, 100}, std::nullopt},
        // Too small for both edges to be apart: corners, then left and top win.
        {Rect(0, 0, 6, 6), {3, 3}, H::topLeft},
        {Rect(0, 0, 100, 6), {50, 3}, H::top},
        {Rect(0, 0, 6, 100), {3, 50}, H::left},
        {Rect(0, 0, 100, 30), {50, 2}, H::bottom},
        {Rect(0, 0, 6, 100), {3, 2}, H::bottomLeft},
        // A rectangle with a negative size behaves like its standardised form.
        {Rect(300, 200, -200, -100), {100, 200}, H::topLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rect) + " at " + testing::PrintToString(c.p));
        EXPECT_EQ(G::handle(c.p, c.rect, G::handleHitSize), c.expected);
    }
}

TEST(SelectionGeometry, NormalizedAndConfirmable) {
    EXPECT_EQ(G::normalized({10, 0}, {0, 20}), Rect(0, 0, 10, 20));
    EXPECT_EQ(G::normalized({5, 5}, {5, 5}), Rect(5, 5, 0, 0));
    EXPECT_FALSE(G::isConfirmable(Rect(0, 0, 5, 100)));
    EXPECT_FALSE(G::isConfirmable(Rect(0, 0, 100, 5)));
    EXPECT_TRUE(G::isConfirmable(Rect(0, 0, 5.01, 5.01)));
    EXPECT_TRUE(G::isConfirmable(Rect(10, 10, -6, -6)));
}

TEST(SelectionGeometry, DragRect) {
    struct Case {
        const char* name;
        Point anchor, pointer;
        SelectionRatio ratio;
        bool square, fromCenter;
        Rect expected;
    } cases[] = {
        {"ratio 2:1 towards the pointer",
         {100, 100},
         {40, 130},
         SelectionRatio(2, 1),
         false,
         false,
         Rect(40, 100, 60, 30)},
        {"ratio 2:1 from the centre",
         {100, 100},
         {40, 130},
         SelectionRatio(2, 1),
         false,
         true,
         Rect(40, 70, 120, 60)},
        {"free follows the pointer",
         {10, 10},
         {4, 30},
         SelectionRatio::free,
         false,
         false,
         Rect(4, 10, 6, 20)},
        {"free from the centre", {50, 50}, {60, 45}, SelectionRatio::free, false, true, Rect(40, 45, 20, 10)},
        {"square takes the larger travel",
         {0, 0},
         {30, -50},
         SelectionRatio::free,
         true,
         false,
         Rect(0, -50, 50, 50)},
        {"16:9 led by width", {0, 0}, {160, 10}, k169, false, false, Rect(0, 0, 160, 90)},
        {"16:9 ignores square", {0, 0}, {160, 10}, k169, true, false, Rect(0, 0, 160, 90)},
        {"16:9 led by height", {0, 0}, {-10, -90}, k169, false, false, Rect(-160, -90, 160, 90)},
        {"16:9 tie", {0, 0}, {-16, -9}, k169, false, false, Rect(-16, -9, 16, 9)},
        {"no travel stays at the anchor", {7, 7}, {7, 7}, k169, false, false, Rect(7, 7, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRectNear(G::dragRect(c.anchor, c.pointer, c.ratio, c.square, c.fromCenter), c.expected);
    }
}

TEST(SelectionGeometry, ResizeFreeStopsShortOfTheOppositeEdge) {
    const Rect R(100, 100, 200, 100);  // x 100...300, y 100...200
    const Rect B(0, 0, 1000, 1000);
    struct Case {
        H handle;
        Point pointer;
        Rect expected;
    } cases[] = {
        {H::left, {500, 150}, Rect(250, 100, 50, 100)},
        {H::right, {0, 150}, Rect(100, 100, 50, 100)},
        {H::top, {200, 0}, Rect(100, 100, 200, 50)},
        {H::bottom, {200, 1000}, Rect(100, 150, 200, 50)},
        {H::topLeft, {50, 300}, Rect(50, 100, 250, 200)},
        {H::bottomRight, {400, 50}, Rect(100, 50, 300, 150)},
        {H::topRight, {900, 900}, Rect(100, 100, 800, 800)},
        // The pointer is held inside the bounds.
        {H::right, {2000, 150}, Rect(100, 100, 900, 100)},
        {H::bottomLeft, {-50, -50}, Rect(0, 0, 300, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.handle));
        expectRectNear(G::resize(R, c.handle, c.pointer, SelectionRatio::free, G::minimumAdjustSize, B),
                       c.expected);
    }
}

TEST(SelectionGeometry, ResizeWithRatioKeepsTheFixedSideAndNeverFlips) {
    const Rect R(100, 100, 160, 90);  // centre (180, 145)
    // Where each handle's opposite side is anchored: (x, y) of the point that must not move.
    auto anchor = [](const Rect& r, H h) {
        double x = 0, y = 0;
        switch (h) {
            case H::topLeft:
            case H::left:
            case H::bottomLeft:
                x = r.maxX();
                break;
            case H::topRight:
            case H::right:
            case H::bottomRight:
                x = r.minX();
                break;
            case H::top:
            case H::bottom:
                x = r.midX();
                break;
        }
        switch (h) {
            case H::topLeft:
            case H::top:
            case H::topRight:
                y = r.minY();
                break;
            case H::bottomLeft:
            case H::bottom:
            case H::bottomRight:
                y = r.maxY();
                break;
            case H::left:
            case H::right:
                y = r.midY();
                break;
        }
        return Point{x, y};
    };
    // Pointers well outwards and far past the opposite edge, for every handle.
    for (H h : allSelectionHandles) {
        const HandleEdges e = movedEdges(h);
        const double outX = e.left ? 0 : e.right ? 600 : 180, outY = e.bottom ? -100 : e.top ? 400 : 145;
        const double inX = e.left ? 900 : e.right ? -500 : 180, inY = e.bottom ? 900 : e.top ? -500 : 145;
        for (Point p : {Point{outX, outY}, Point{inX, inY}}) {
            SCOPED_TRACE(testing::PrintToString(h) + " to " + testing::PrintToString(p));
            const Rect out = G::resize(R, h, p, k169, G::minimumAdjustSize, kWide);
            EXPECT_NEAR(out.width() / out.height(), 16.0 / 9.0, 1e-9);
            EXPECT_GE(out.width(), G::minimumAdjustSize - 1e-9);
            EXPECT_GE(out.height(), G::minimumAdjustSize - 1e-9);
            EXPECT_GT(out.size.width, 0);
            EXPECT_GT(out.size.height, 0);
            const Point fixed = anchor(R, h), now = anchor(out, h);
            EXPECT_NEAR(now.x, fixed.x, 1e-9);
            EXPECT_NEAR(now.y, fixed.y, 1e-9);
        }
        // Dragged outwards, a corner grows the short axis, so the rectangle reaches the pointer.
        if (isCorner(h)) {
            const Rect out = G::resize(R, h, {outX, outY}, k169, G::minimumAdjustSize, kWide);
            EXPECT_LE(out.minX() - 1e-9, outX);
            EXPECT_GE(out.maxX() + 1e-9, outX);
            EXPECT_LE(out.minY() - 1e-9, outY);
            EXPECT_GE(out.maxY() + 1e-9, outY);
        }
    }
    // Worked values: the right handle sets the height and keeps the vertical centre.
    expectRectNear(G::resize(R, H::right, {420, 145}, k169, 50, kWide), Rect(100, 55, 320, 180));
    expectRectNear(G::resize(R, H::top, {0, 280}, k169, 50, kWide), Rect(20, 100, 320, 180));
    // The top-left corner dragged to 260 by 200 is short of width: the width grows to 200 * 16 / 9.
    expectRectNear(G::resize(R, H::topLeft, {0, 300}, k169, 50, kWide),
                   Rect(260 - 3200.0 / 9, 100, 3200.0 / 9, 200));
    // Past the right edge the left edge stops 50 short; the ratio then lifts the height to 50.
    expectRectNear(G::resize(R, H::left, {2000, 145}, k169, 50, kWide),
                   Rect(260 - 50 * 16.0 / 9.0, 120, 50 * 16.0 / 9.0, 50));
}

TEST(SelectionGeometry, ResizeClampsToBoundsEvenAgainstTheRatio) {
    const Rect R(100, 50, 160, 90);
    // 800 wide needs 450 high; the bounds are 200 high, so the ratio gives way at the bounds.
    expectRectNear(G::resize(R, H::right, {900, 95}, k169, 50, Rect(0, 0, 1000, 200)),
                   Rect(100, 0, 800, 200));
    // Null bounds clamp nothing, neither the pointer nor the result.
    expectRectNear(G::resize(R, H::right, {500, 95}, SelectionRatio::free, 50, Rect::null()),
                   Rect(100, 50, 400, 90));
}

TEST(SelectionGeometry, Clamp) {
    struct Case {
        Rect r, bounds, expected;
    } cases[] = {
        {Rect(-100, -50, 3000, 2000), kScreen, kScreen},
        {Rect(100, 100, 50, 50), kScreen, Rect(100, 100, 50, 50)},
        {Rect(1400, 880, 100, 100), kScreen, Rect(1340, 800, 100, 100)},
        {Rect(-20, -30, 100, 100), kScreen, Rect(0, 0, 100, 100)},
        {Rect(-10, 10, 2000, 100), kScreen, Rect(0, 10, 1440, 100)},
        // A display left of and below the primary one.
        {Rect(-5000, -300, 100, 100), Rect(-1920, -200, 1920, 1080), Rect(-1920, -200, 100, 100)},
        {Rect(5, 5, 3000, 3000), Rect::null(), Rect(5, 5, 3000, 3000)},
        {Rect(5, 5, 3000, 3000), Rect(0, 0, 0, 900), Rect(5, 5, 3000, 3000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.r) + " into " + testing::PrintToString(c.bounds));
        EXPECT_EQ(G::clamp(c.r, c.bounds), c.expected);
    }
}

TEST(SelectionGeometry, Nudge) {
    using A = G::Arrow;
    const Rect r(100, 100, 55, 55);  // top edge at 155
    struct Case {
        A arrow;
        bool large, resize;
        Rect expected;
    } cases[] = {
        {A::left, false, false, Rect(99, 100, 55, 55)},
        {A::right, true, false, Rect(110, 100, 55, 55)},
        {A::up, true, false, Rect(100, 110, 55, 55)},
        {A::down, false, false, Rect(100, 99, 55, 55)},
        // Resizing keeps the top-left corner and never goes below the minimum.
        {A::left, true, true, Rect(100, 100, 50, 55)},
        {A::right, true, true, Rect(100, 100, 65, 55)},
        {A::up, true, true, Rect(100, 90, 55, 65)},
        {A::down, true, true, Rect(100, 105, 55, 50)},
        {A::down, false, true, Rect(100, 101, 55, 54)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.arrow) * 4 + c.large * 2 + c.resize);
        EXPECT_EQ(G::nudge(r, c.arrow, c.large, c.resize, 50, kScreen), c.expected);
    }
    // At the bounds the step is taken back by the clamp.
    EXPECT_EQ(G::nudge(Rect(1390, 0, 50, 50), A::right, true, false, 50, kScreen), Rect(1390, 0, 50, 50));
    EXPECT_EQ(G::nudge(Rect(1390, 0, 50, 50), A::right, true, true, 50, kScreen), Rect(1380, 0, 60, 50));
}

TEST(SelectionGeometry, FixedSpaceMoveAndLargestOverlap) {
    EXPECT_EQ(G::fixed({200, 100}, {50, 50}, kScreen), Rect(0, 0, 200, 100));
    EXPECT_EQ(G::fixed({200, 100}, {720, 450}, kScreen), Rect(620, 400, 200, 100));
    EXPECT_EQ(G::fixed({200, 100}, {50, 50}, Rect::null()), Rect(-50, 0, 200, 100));

    EXPECT_EQ(G::spaceMove(Rect(10, 10, 100, 50), {0, 0}, {30, -5}), Rect(40, 5, 100, 50));

    const std::vector<Rect> displays{Rect(0, 0, 1000, 800), Rect(1000, 0, 1000, 800)};
    EXPECT_EQ(G::largestOverlap(Rect(900, 100, 200, 100), displays), 0u);  // half and half
    EXPECT_EQ(G::largestOverlap(Rect(950, 100, 200, 100), displays), 1u);
    EXPECT_EQ(G::largestOverlap(Rect(2000, 0, 50, 50), displays), std::nullopt);  // touches an edge
    EXPECT_EQ(G::largestOverlap(Rect(5000, 0, 50, 50), displays), std::nullopt);
    EXPECT_EQ(G::largestOverlap(Rect(0, 0, 10, 10), {}), std::nullopt);
}

TEST(SelectionGeometry, LabelOrigin) {
    const Size label{80, 24};
    struct Case {
        const char* name;
        Point pointer;
        Rect screen;
        Point expected;
    } cases[] = {
        {"right of and below", {500, 500}, kScreen, {512, 464}},
        {"flipped left at the right edge", {1400, 500}, kScreen, {1308, 464}},
        {"flipped above at the bottom edge", {500, 20}, kScreen, {512, 32}},
        {"kept on a narrow screen", {30, 500}, Rect(0, 0, 100, 900), {0, 464}},
        {"kept below the top of a short screen", {500, 20}, Rect(0, 0, 1440, 30), {512, 6}},
        {"on a display left of the primary", {-10, 500}, Rect(-1920, 0, 1920, 1080), {-102, 464}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(G::labelOrigin(label, c.pointer, c.screen, G::sizeLabelGap), c.expected);
    }
}

TEST(SelectionGeometry, ToolbarOrigin) {
    const Size bar{300, 40};
    struct Case {
        const char* name;
        Size size;
        Rect selection;
        double inset;
        Point expected;
    } cases[] = {
        {"centred below", bar, Rect(500, 400, 400, 200), 10, {550, 350}},
        {"above when below leaves the frame", bar, Rect(500, 20, 400, 200), 10, {550, 230}},
        {"above when below comes within the margin", bar, Rect(500, 55, 400, 200), 10, {550, 265}},
        {"inside a selection filling the frame", bar, kScreen, 10, {570, 10}},
        {"never closer than the margin", bar, kScreen, 5, {570, 8}},
        {"held right of the left margin", bar, Rect(0, 400, 100, 100), 10, {8, 350}},
        {"upper limit wins when it cannot fit", Size{2000, 40}, Rect(500, 400, 400, 200), 10, {-568, 350}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(G::toolbarOrigin(c.size, c.selection, kScreen, G::toolbarGap, c.inset, G::toolbarMargin),
                  c.expected);
    }
}
