#include <gtest/gtest.h>

#include <cmath>

#include "CaptureCore/Editor/Annotations/AnnotationGeometry.h"

using namespace capture;
namespace geo = AnnotationGeometry;

namespace {
void expectNear(Point a, Point b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}
void expectNear(const Rect& a, const Rect& b, const char* what) {
    EXPECT_NEAR(a.minX(), b.minX(), 1e-9) << what;
    EXPECT_NEAR(a.minY(), b.minY(), 1e-9) << what;
    EXPECT_NEAR(a.width(), b.width(), 1e-9) << what;
    EXPECT_NEAR(a.height(), b.height(), 1e-9) << what;
}
}  // namespace

TEST(AnnotationGeometry, AnglesNormaliseAndSnap) {
    struct Norm {
        double in, out;
    };
    for (auto c : {Norm{-180, 180}, Norm{540, 180}, Norm{-190, 170}, Norm{180, 180}, Norm{360, 0}, Norm{-540, 180}})
        EXPECT_DOUBLE_EQ(geo::normalizedDegrees(c.in), c.out) << c.in;

    struct Snap {
        double in;
        bool fifteen;
        double out;
    };
    const Snap snaps[] = {{-178.5, false, 180}, {88, false, 90}, {86.9, false, 86.9}, {93, false, 90},
                          {3, false, 0},        {-3.01, false, -3.01}, {7.5, true, 15}, {-7.5, true, -15},
                          {172.6, true, 180},   {-172.6, true, 180}};
    for (const auto& c : snaps) EXPECT_NEAR(geo::snapRotation(c.in, c.fifteen), c.out, 1e-12) << c.in;
}

TEST(AnnotationGeometry, ConstrainsToEighthTurns) {
    expectNear(geo::constrain45({0, 0}, {10, 4}), {std::sqrt(116.0), 0}, "flat");
    expectNear(geo::constrain45({0, 0}, {10, 9}), {std::sqrt(181.0) * std::sqrt(0.5), std::sqrt(181.0) * std::sqrt(0.5)},
               "diagonal");
    expectNear(geo::constrain45({3, 3}, {3, 3}), {3, 3}, "same point");
}

TEST(AnnotationGeometry, CurvesAndControls) {
    expectNear(*geo::defaultControl({0, 0}, {100, 0}, ArrowShape::curveLeft), {50, 30}, "left");
    expectNear(*geo::defaultControl({0, 0}, {100, 0}, ArrowShape::curveRight), {50, -30}, "right");
    EXPECT_FALSE(geo::defaultControl({0, 0}, {0.5, 0}, ArrowShape::curveLeft));
    EXPECT_FALSE(geo::defaultControl({0, 0}, {100, 0}, ArrowShape::straight));
    EXPECT_EQ(geo::curveSamples({0, 0}, std::nullopt, {10, 0}, 24).size(), 2u);
    const auto curve = geo::curveSamples({0, 0}, Point{50, 50}, {100, 0}, 4);
    ASSERT_EQ(curve.size(), 5u);
    expectNear(curve[2], {50, 25}, "curve middle");
    expectNear(curve[4], {100, 0}, "curve end");
}

TEST(AnnotationGeometry, StrokeCleanUp) {
    EXPECT_EQ(geo::simplify({{0, 0}, {5, 0}, {10, 0}}, 0.5), (std::vector<Point>{{0, 0}, {10, 0}}));
    EXPECT_EQ(geo::simplify({{0, 0}, {10, 0}}, 0.5).size(), 2u);
    // Exactly at the tolerance is dropped; just beyond it is kept.
    EXPECT_EQ(geo::simplify({{0, 0}, {5, 1}, {10, 0}}, 1).size(), 2u);
    EXPECT_EQ(geo::simplify({{0, 0}, {5, 1.001}, {10, 0}}, 1).size(), 3u);
    // A zig-zag keeps every corner (each split peels off one point: the deepest case).
    std::vector<Point> zig;
    for (int i = 0; i < 3000; ++i) zig.push_back({double(i), double(i % 2) * 10});
    EXPECT_EQ(geo::simplify(zig, 1).size(), zig.size());

    EXPECT_EQ(geo::smooth({{0, 0}, {4, 0}, {4, 4}}, 1),
              (std::vector<Point>{{0, 0}, {1, 0}, {3, 0}, {4, 1}, {4, 3}, {4, 4}}));
    EXPECT_EQ(geo::smooth({{0, 0}, {4, 0}, {4, 4}}, 2).size(), 12u);
    EXPECT_EQ(geo::smooth({{0, 0}, {4, 0}, {4, 4}}, 0), (std::vector<Point>{{0, 0}, {4, 0}, {4, 4}}));

    EXPECT_FALSE(geo::straightened({{0, 0}, {5, 0.5}, {11, 0}}));
    std::vector<Point> wavy;
    for (int i = 0; i <= 10; ++i) wavy.push_back({i * 10.0, i * 0.4 + (i % 2 ? 2.5 : -2.5) * (i > 0 && i < 10)});
    EXPECT_EQ(geo::straightened(wavy), (std::vector<Point>{{0, 2}, {100, 2}}));
    EXPECT_EQ(geo::straightened({{0, 0}, {50, 25}, {100, 50}}), (std::vector<Point>{{0, 0}, {100, 50}}));
    EXPECT_FALSE(geo::straightened({{0, 0}, {50, 20}, {100, 0}}));
    EXPECT_EQ(geo::median({}), 0);
    EXPECT_EQ(geo::median({3, 1, 2}), 2);
    EXPECT_EQ(geo::median({4, 1, 3, 2}), 2.5);
}

TEST(AnnotationGeometry, FitsAHighlightOntoATextLine) {
    const std::vector<TextWordBox> words{{Rect(0, 45, 50, 14), 0}, {Rect(55, 46, 60, 12), 0}, {Rect(0, 20, 120, 14), 1}};
    const auto bar = geo::fitHighlight({{10, 50}, {60, 52}, {110, 54}}, words);
    ASSERT_TRUE(bar);
    expectNear(bar->start, {0, 52}, "start");
    expectNear(bar->end, {115, 52}, "end");
    EXPECT_NEAR(bar->width, 14.95, 1e-12);

    EXPECT_FALSE(geo::fitHighlight({{0, 50}, {5, 50}}, words));
    EXPECT_FALSE(geo::fitHighlight({}, words));
    // A word overlapped by less than 30 % of its width does not count.
    EXPECT_FALSE(geo::fitHighlight({{0, 50}, {14, 50}}, {{Rect(0, 45, 50, 10), 0}}));
    // The line with the larger summed overlap wins over a single wider word.
    const std::vector<TextWordBox> lines{{Rect(0, 0, 40, 10), 3}, {Rect(45, 0, 40, 10), 3}, {Rect(0, 2, 60, 10), 4}};
    EXPECT_NEAR(geo::fitHighlight({{0, 5}, {90, 5}}, lines)->end.x, 85, 1e-12);
}

TEST(AnnotationGeometry, ResizesBoxesFromTheirHandles) {
    const Rect r(0, 0, 100, 50);
    expectNear(geo::resize(r, 0, SelectionHandle::topRight, {130, 80}, false, 4), Rect(0, 0, 130, 80), "free");
    const Rect kept = geo::resize(r, 0, SelectionHandle::topRight, {130, 80}, true, 4);
    EXPECT_NEAR(kept.width() / kept.height(), 2, 1e-12);
    expectNear(geo::resize(r, 0, SelectionHandle::left, {500, 20}, false, 4), Rect(96, 0, 4, 50), "past the edge");
    // Rotated by 90°: the handle `right` sits at (50, 75); in the box's frame the pointer is
    // (120, 25), so the box grows to 120 wide and its left side stays put in document space.
    expectNear(geo::resize(r, 90, SelectionHandle::right, {50, 95}, false, 4), Rect(-10, 10, 120, 50), "rotated");

    struct H {
        SelectionHandle h;
        Point p;
    };
    for (auto c : {H{SelectionHandle::topLeft, {0, 50}}, H{SelectionHandle::top, {50, 50}},
                   H{SelectionHandle::right, {100, 25}}, H{SelectionHandle::bottomRight, {100, 0}},
                   H{SelectionHandle::bottom, {50, 0}}, H{SelectionHandle::left, {0, 25}}})
        expectNear(geo::point(c.h, r), c.p, "handle position");
}

TEST(AnnotationGeometry, DistancesAndBoxes) {
    EXPECT_DOUBLE_EQ(geo::distanceToSegment({5, 5}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(geo::distanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(geo::distanceToSegment({3, 4}, {0, 0}, {0, 0}), 5);
    EXPECT_TRUE(std::isinf(geo::distanceToPolyline({0, 0}, {})));
    EXPECT_DOUBLE_EQ(geo::distanceToPolyline({3, 4}, {{0, 0}}), 5);
    EXPECT_TRUE(geo::boundingBox({}).isNull());
    EXPECT_EQ(geo::boundingBox({{3, 4}}), Rect(3, 4, 0, 0));
    EXPECT_EQ(geo::boundingBox({{3, 4}, {-1, 10}}), Rect(-1, 4, 4, 6));
    expectNear(geo::rotate({10, 0}, {0, 0}, 90), {0, 10}, "quarter turn");
}
