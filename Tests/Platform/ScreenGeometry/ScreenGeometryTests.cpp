#include <gtest/gtest.h>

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
    EXPECT_EQ(g.frame(1), Rect(2880, -180, 1920, 1080));
    EXPECT_EQ(g.frame(2), Rect(0, -1924, 1280, 1024));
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
        {Rect(3000, 100, 400, 300), Rect(3000, 500, 400, 300)},   // on the 1× display
        {Rect(100, 1900, 200, 100), Rect(100, -1100, 200, 100)},  // below the primary
        {Rect(6000, 100, 100, 100), Rect(6000, 700, 100, 100)},   // beyond the right edge: the nearest display
    };
    for (const Case& k : cases) {
        EXPECT_EQ(g.globalFromPixels(k.pixels), k.global);
        EXPECT_EQ(g.pixelsFromGlobal(k.global), k.pixels);
    }
    EXPECT_EQ(g.scaleAt(Rect(200, 200, 10, 10)), 2);
    EXPECT_EQ(g.scaleAt(Rect(3000, 200, 10, 10)), 1);
    EXPECT_EQ(g.globalFromPixels(Point{2880, 0}), (Point{2880, 900}));
}

TEST(ScreenGeometry, WithoutMonitorsPixelsAreFlippedPoints) {
    ScreenGeometry g({});
    EXPECT_EQ(g.count(), 0u);
    EXPECT_EQ(g.globalFromPixels(Rect(1, 2, 3, 4)), Rect(1, -6, 3, 4));
    EXPECT_EQ(g.scaleAt(Rect(0, 0, 1, 1)), 1);
    // Scales below 1 are raised to 1.
    EXPECT_EQ(ScreenGeometry({{Rect(0, 0, 100, 100), 0.5}}).frame(0), Rect(0, 0, 100, 100));
}
