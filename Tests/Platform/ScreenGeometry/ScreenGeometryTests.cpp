#include <gtest/gtest.h>

#include <cmath>

#include "Platform/ScreenGeometry.h"

using namespace capture;
using capture::platform::ScreenGeometry;

namespace {
// A 2× primary of 1440 × 900 points, a 1× display of 1920 × 1080 to its right (top edges
// aligned in pixels), and a 1× display of 1280 × 1024 below the primary.
ScreenGeometry layout() {
    return ScreenGeometry({{Rect(0, 0, 2880, 1800), 2}, {Rect(2880, 0, 1920, 1080), 1}, {Rect(0, 1800, 1280, 1024), 1}});
}
}  // namespace

TEST(ScreenGeometry, FramesFlipAboutThePrimaryBottomEdge) {
    ScreenGeometry g = layout();
    EXPECT_EQ(g.frame(0), Rect(0, 0, 1440, 900));
    // Beside and below the 2× primary, touching it in points as they touch it in pixels.
    EXPECT_EQ(g.frame(1), Rect(1440, -180, 1920, 1080));
    EXPECT_EQ(g.frame(2), Rect(0, -1024, 1280, 1024));
    // Qt's top-left points and global points: the flip is its own inverse.
    EXPECT_EQ(g.toGlobal(Rect(10, 20, 30, 40)), Rect(10, 840, 30, 40));
    EXPECT_EQ(g.fromGlobal(Rect(10, 840, 30, 40)), Rect(10, 20, 30, 40));
}

TEST(ScreenGeometry, PixelsBecomePointsThroughTheirOwnDisplay) {
    ScreenGeometry g = layout();
    struct Case {
        Rect pixels, global;
    } cases[] = {
        {Rect(200, 200, 600, 400), Rect(100, 600, 300, 200)},     // on the 2× primary
        {Rect(3000, 100, 400, 300), Rect(1560, 500, 400, 300)},   // on the 1× display
        {Rect(100, 1900, 200, 100), Rect(100, -200, 200, 100)},   // below the primary
        {Rect(6000, 100, 100, 100), Rect(4560, 700, 100, 100)},   // beyond the right edge: the nearest display
    };
    for (const Case& k : cases) {
        EXPECT_EQ(g.globalFromPixels(k.pixels), k.global);
        EXPECT_EQ(g.pixelsFromGlobal(k.global), k.pixels);
    }
    EXPECT_EQ(g.scaleAt(Rect(200, 200, 10, 10)), 2);
    EXPECT_EQ(g.scaleAt(Rect(3000, 200, 10, 10)), 1);
    EXPECT_EQ(g.globalFromPixels(Point{2880, 0}), (Point{1440, 900}));
}

TEST(ScreenGeometry, WithoutMonitorsPixelsAreFlippedPoints) {
    ScreenGeometry g({});
    EXPECT_EQ(g.count(), 0u);
    EXPECT_EQ(g.globalFromPixels(Rect(1, 2, 3, 4)), Rect(1, -6, 3, 4));
    EXPECT_EQ(g.scaleAt(Rect(0, 0, 1, 1)), 1);
    // Scales below 1 are raised to 1.
    EXPECT_EQ(ScreenGeometry({{Rect(0, 0, 100, 100), 0.5}}).frame(0), Rect(0, 0, 100, 100));
}

namespace {
struct Layout {
    const char* what;
    ScreenGeometry::Monitor a, b;
    Rect frameA, frameB;           // global points
    Point dragFrom, dragTo;        // pixels, on a and on b
    Rect dragged;                  // global points
};

// Every layout of two monitors the desktop can give, with a drag across its seam.
const Layout kLayouts[] = {
    {"side by side", {Rect(0, 0, 1920, 1080), 1}, {Rect(1920, 0, 1920, 1080), 1}, Rect(0, 0, 1920, 1080),
     Rect(1920, 0, 1920, 1080), {1700, 300}, {2200, 700}, Rect(1700, 380, 500, 400)},
    {"stacked, 2× below", {Rect(0, 0, 1920, 1080), 1}, {Rect(0, 1080, 1920, 1080), 2}, Rect(0, 0, 1920, 1080),
     Rect(0, -540, 960, 540), {100, 1000}, {300, 1280}, Rect(100, -100, 50, 180)},
    {"stacked, 2× above", {Rect(0, 1080, 1920, 1080), 1}, {Rect(0, 0, 1920, 1080), 2}, Rect(0, 0, 1920, 1080),
     Rect(0, 1080, 960, 540), {100, 1100}, {300, 1000}, Rect(100, 1060, 50, 60)},
    {"offset, 2× lower", {Rect(0, 0, 1920, 1080), 1}, {Rect(1920, 300, 1920, 1080), 2}, Rect(0, 0, 1920, 1080),
     Rect(1920, 240, 960, 540), {1700, 400}, {2200, 700}, Rect(1700, 580, 360, 100)},
    {"offset, 2× higher", {Rect(0, 0, 1920, 1080), 1}, {Rect(1920, -400, 1920, 1080), 2}, Rect(0, 0, 1920, 1080),
     Rect(1920, 740, 960, 540), {1700, 100}, {2200, 600}, Rect(1700, 780, 360, 200)},
    {"1× | 2×", {Rect(0, 0, 1920, 1080), 1}, {Rect(1920, 0, 1920, 1080), 2}, Rect(0, 0, 1920, 1080),
     Rect(1920, 540, 960, 540), {1700, 300}, {2200, 700}, Rect(1700, 730, 360, 50)},
    {"2× | 1×", {Rect(0, 0, 1920, 1080), 2}, {Rect(1920, 0, 1920, 1080), 1}, Rect(0, 0, 960, 540),
     Rect(960, -540, 1920, 1080), {1700, 300}, {2200, 700}, Rect(850, -160, 390, 550)},
    {"1× | 1.5×", {Rect(0, 0, 1920, 1080), 1}, {Rect(1920, 0, 2880, 1620), 1.5}, Rect(0, 0, 1920, 1080),
     Rect(1920, 0, 1920, 1080), {1700, 300}, {2220, 900}, Rect(1700, 480, 420, 300)},
    {"1.5× left of a 1× primary", {Rect(2880, 0, 1920, 1080), 1}, {Rect(0, 0, 2880, 1620), 1.5},
     Rect(2880, 0, 1920, 1080), Rect(960, 0, 1920, 1080), {2980, 300}, {2580, 900}, Rect(2680, 480, 300, 300)},
};

double seamJump(const ScreenGeometry& g, Point lastOfA, Point firstOfB) {
    const Point a = g.globalFromPixels(lastOfA), b = g.globalFromPixels(firstOfB);
    return std::hypot(b.x - a.x, b.y - a.y);
}
}  // namespace

TEST(ScreenGeometry, NeighboursTouchInPointsAndADragAcrossTheSeamIsWhatWasDragged) {
    for (const Layout& k : kLayouts) {
        SCOPED_TRACE(k.what);
        const ScreenGeometry g({k.a, k.b});
        EXPECT_EQ(g.frame(0), k.frameA);
        EXPECT_EQ(g.frame(1), k.frameB);
        EXPECT_TRUE(g.frame(0).intersection(g.frame(1)).isEmpty()) << "the monitors overlap in points";
        EXPECT_TRUE(g.frame(0).insetBy(-0.5, -0.5).intersects(g.frame(1))) << "a strip on no screen between them";

        const Point from = g.globalFromPixels(k.dragFrom), to = g.globalFromPixels(k.dragTo);
        EXPECT_TRUE(g.frame(0).contains(from));
        EXPECT_TRUE(g.frame(1).contains(to) || to.y == g.frame(1).maxY());
        const Rect dragged(std::min(from.x, to.x), std::min(from.y, to.y), std::abs(to.x - from.x),
                           std::abs(to.y - from.y));
        EXPECT_EQ(dragged, k.dragged);

        // At the first pixel row (or column) the two share, crossing the seam moves the point by
        // about one pixel, never by a jump.
        const Rect pa = k.a.pixels, pb = k.b.pixels;
        if (pa.maxX() == pb.minX() || pb.maxX() == pa.minX()) {
            const bool bRight = pa.maxX() == pb.minX();
            const double y0 = std::max(pa.minY(), pb.minY());
            EXPECT_LE(seamJump(g, {bRight ? pa.maxX() - 1 : pa.minX(), y0}, {bRight ? pb.minX() : pb.maxX() - 1, y0}),
                      1.0);
        } else {
            const bool bBelow = pa.maxY() == pb.minY();
            const double x0 = std::max(pa.minX(), pb.minX());
            EXPECT_LE(seamJump(g, {x0, bBelow ? pa.maxY() - 1 : pa.minY()}, {x0, bBelow ? pb.minY() : pb.maxY() - 1}),
                      1.0);
        }

        // Each monitor's own pixels: a global rectangle inside one gives back exactly its pixels.
        for (size_t i = 0; i < 2; ++i) {
            const ScreenGeometry::Monitor& m = i == 0 ? k.a : k.b;
            const Rect inner(m.pixels.minX() + 30, m.pixels.minY() + 60, 300, 150);
            EXPECT_EQ(g.pixelsFromGlobal(g.globalFromPixels(inner)), inner);
        }
    }
}

// Qt keeps every screen's top-left corner at its pixel position: its coordinates differ from the
// points by a shift per screen, and go back and forth exactly.
TEST(ScreenGeometry, QtCoordinatesConvertThroughTheirOwnScreen) {
    const ScreenGeometry g({{Rect(0, 0, 1920, 1080), 2}, {Rect(1920, 0, 1920, 1080), 1}});
    EXPECT_EQ(g.qtFrame(1), Rect(1920, 0, 1920, 1080));
    EXPECT_EQ(g.frame(1), Rect(960, -540, 1920, 1080));
    struct Case {
        Point qt, global;
    } cases[] = {
        {{100, 100}, {100, 440}},     // on the 2× screen
        {{1920, 0}, {960, 540}},      // the first point of the second screen
        {{2000, 500}, {1040, 40}},    // inside it
        {{940, 530}, {940, 10}},      // near the first screen's far corner
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g.toGlobal(c.qt), c.global);
        EXPECT_EQ(g.fromGlobal(c.global), c.qt);
    }
    // A rectangle through its centre's screen, or through the screen a window lies on.
    EXPECT_EQ(g.toGlobal(Rect(2000, 100, 200, 100)), Rect(1040, 340, 200, 100));
    EXPECT_EQ(g.fromGlobal(Rect(1040, 340, 200, 100)), Rect(2000, 100, 200, 100));
    EXPECT_EQ(g.fromGlobal(Rect(900, 340, 200, 100), 0), Rect(900, 100, 200, 100));
    EXPECT_EQ(g.fromGlobal(Rect(900, 340, 200, 100), 1), Rect(1860, 100, 200, 100));
    EXPECT_EQ(g.monitorAtQt({1000, 10}), std::optional<size_t>(0)) << "in Qt's strip on no screen: the nearest";
    EXPECT_EQ(g.monitorAtQt({1920, 10}), std::optional<size_t>(1));
}
