#include <gtest/gtest.h>

#include <cmath>

#include "CaptureCore/Editor/Annotations/ArrowGeometry.h"
#include "CaptureCore/Editor/Imaging/WatermarkTiles.h"

using namespace capture;

namespace {

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

AnnotationStyle arrowStyle(ArrowStyle kind, double width = 4, bool doubleHead = false) {
    AnnotationStyle s;
    s.arrowStyle = kind;
    s.width = width;
    s.doubleHead = doubleHead;
    return s;
}

}  // namespace

TEST(ArrowShapes, TheBodyStopsShortOfTheHeadsAndTheTailHeadIsForBasicOnly) {
    const Point a{0, 0}, b{100, 0};
    const auto basic = ArrowGeometry::make(a, b, std::nullopt, arrowStyle(ArrowStyle::basic, 4, true));
    ASSERT_TRUE(basic);
    const double L = basic->headLength;
    EXPECT_DOUBLE_EQ(L, 13.6);
    ASSERT_TRUE(basic->tail);
    EXPECT_NEAR(distance(basic->body.front(), a), 0.7 * L, 1e-9);
    EXPECT_NEAR(distance(basic->body.back(), b), 0.7 * L, 1e-9);
    EXPECT_EQ(basic->tail->front(), a);
    for (ArrowStyle other : {ArrowStyle::outlined, ArrowStyle::tapered}) {
        const auto shape = ArrowGeometry::make(a, b, std::nullopt, arrowStyle(other, 4, true));
        ASSERT_TRUE(shape);
        EXPECT_FALSE(shape->tail);
        EXPECT_EQ(shape->body.front(), a);
    }
    EXPECT_FALSE(ArrowGeometry::make(a, {0.5, 0}, std::nullopt, arrowStyle(ArrowStyle::basic)));
    EXPECT_TRUE(ArrowGeometry::make(a, {0.51, 0}, std::nullopt, arrowStyle(ArrowStyle::basic)));
    EXPECT_FALSE(ArrowGeometry::make(a, {NAN, 0}, std::nullopt, arrowStyle(ArrowStyle::basic)));
}

TEST(ArrowShapes, OutlineAndTaperFollowTheWidth) {
    EXPECT_DOUBLE_EQ(
        ArrowGeometry::make({0, 0}, {100, 0}, std::nullopt, arrowStyle(ArrowStyle::outlined, 10))->outline,
        4.5);
    EXPECT_DOUBLE_EQ(
        ArrowGeometry::make({0, 0}, {100, 0}, std::nullopt, arrowStyle(ArrowStyle::outlined, 2))->outline, 2);
    const auto tapered =
        ArrowGeometry::make({0, 0}, {100, 0}, Point{50, 50}, arrowStyle(ArrowStyle::tapered, 10));
    ASSERT_TRUE(tapered);
    const auto& poly = tapered->taperedBody;
    const size_t n = tapered->body.size();
    ASSERT_EQ(poly.size(), 2 * n);
    // Width 0.15 w at the start, 1.35 w at the end of the body.
    EXPECT_NEAR(distance(poly.front(), poly.back()), 1.5, 1e-9);
    EXPECT_NEAR(distance(poly[n - 1], poly[n]), 13.5, 1e-9);
    // Curved: the head points along the curve's end tangent, from the control point to the tip.
    const Point tip = tapered->head[0];
    const Point base{(tapered->head[1].x + tapered->head[2].x) / 2,
                     (tapered->head[1].y + tapered->head[2].y) / 2};
    EXPECT_NEAR((tip.x - base.x) / distance(tip, base), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR((tip.y - base.y) / distance(tip, base), -std::sqrt(0.5), 1e-9);
}

TEST(Dashing, ShapesAndLinesHaveTheirOwnGaps) {
    EXPECT_DOUBLE_EQ(ArrowGeometry::shapeDashes(4).dash, 10);
    EXPECT_DOUBLE_EQ(ArrowGeometry::shapeDashes(4).gap, 7.2);
    EXPECT_DOUBLE_EQ(ArrowGeometry::lineDashes(4).gap, 8);
}

TEST(WatermarkTiling, AngleIsLimitedAndNonFiniteIsZero) {
    EXPECT_DOUBLE_EQ(WatermarkTiles::angle(60), M_PI / 4);
    EXPECT_DOUBLE_EQ(WatermarkTiles::angle(45), M_PI / 4);
    EXPECT_DOUBLE_EQ(WatermarkTiles::angle(-90), -M_PI / 4);
    EXPECT_DOUBLE_EQ(WatermarkTiles::angle(30), M_PI / 6);
    EXPECT_DOUBLE_EQ(WatermarkTiles::angle(NAN), 0);
}

TEST(WatermarkTiling, TheGridFollowsTheTextAndOddRowsAreShifted) {
    const Rect canvas(0, 0, 400, 300);
    const auto grid = WatermarkTiles::tiled(100, 30, 10, 20, canvas);
    EXPECT_DOUBLE_EQ(grid.stepX, 150);
    EXPECT_DOUBLE_EQ(grid.stepY, 90);
    const double R = 250 + 150;
    ASSERT_FALSE(grid.origins.empty());
    EXPECT_DOUBLE_EQ(grid.origins[0].x, -R - 50);
    EXPECT_DOUBLE_EQ(grid.origins[0].y, -R);
    const auto second =
        std::find_if(grid.origins.begin(), grid.origins.end(), [&](Point p) { return p.y > -R; });
    ASSERT_NE(second, grid.origins.end());
    EXPECT_DOUBLE_EQ(second->x, 75 - R - 50);
    EXPECT_DOUBLE_EQ(second->y, -R + 90);
    for (const Point& p : grid.origins) {
        EXPECT_LE(p.x + 50, R + 1e-9);
        EXPECT_LE(p.y, R + 1e-9);
    }
}

TEST(WatermarkTiling, SizeZeroOrAbsurdInputStillEndsWithABoundedGridThatCoversTheCanvas) {
    struct Case {
        double width, ascent, descent, size;
        Rect canvas;
    };
    for (const Case c :
         {Case{0, 0, 0, 0, Rect(0, 0, 3840, 2160)}, Case{NAN, NAN, NAN, NAN, Rect(0, 0, 800, 600)},
          Case{1, 1, 0, 0, Rect(0, 0, 32768, 32768)}, Case{-5, 0, 0, -3, Rect(0, 0, 100, 100)},
          Case{1e300, 1, 1, 1, Rect(0, 0, 100, 100)}}) {
        const auto grid = WatermarkTiles::tiled(c.width, c.ascent, c.descent, c.size, c.canvas);
        EXPECT_GE(grid.stepX, 1);
        EXPECT_GE(grid.stepY, 1);
        EXPECT_LE(grid.origins.size(), WatermarkTiles::kMaxTiles);
        EXPECT_FALSE(grid.origins.empty());
        // Rows still span the canvas's half diagonal above and below the centre.
        double lowest = INFINITY, highest = -INFINITY;
        for (const Point& p : grid.origins) {
            lowest = std::min(lowest, p.y);
            highest = std::max(highest, p.y);
        }
        const double half = std::hypot(c.canvas.width(), c.canvas.height()) / 2;
        EXPECT_LE(lowest, -half);
        EXPECT_GE(highest, half);
    }
}
