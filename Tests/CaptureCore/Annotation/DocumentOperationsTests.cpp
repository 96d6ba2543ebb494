#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/Annotations/AnnotationGeometry.h"

using namespace capture;

namespace {
Annotation item(AnnotationKind kind, Rect rect = {}, std::vector<Point> points = {}) {
    return Annotation(Uuid::random(), kind, rect, std::move(points));
}
Annotation boxFrom(Point a, Point b) {  // an image item has no stroke outset: its bounds are its box
    return item(AnnotationKind::image, Rect(a.x, a.y, b.x - a.x, b.y - a.y));
}
void expectClose(const AnnotationDocument& a, const AnnotationDocument& b) {
    EXPECT_NEAR(a.imageSize.width, b.imageSize.width, 1e-9);
    EXPECT_NEAR(a.imageSize.height, b.imageSize.height, 1e-9);
    ASSERT_EQ(a.crop.has_value(), b.crop.has_value());
    if (a.crop) {
        EXPECT_NEAR(a.crop->minX(), b.crop->minX(), 1e-9);
        EXPECT_NEAR(a.crop->minY(), b.crop->minY(), 1e-9);
        EXPECT_NEAR(a.crop->width(), b.crop->width(), 1e-9);
    }
    ASSERT_EQ(a.annotations.size(), b.annotations.size());
    for (size_t i = 0; i < a.annotations.size(); ++i) {
        const Annotation& x = a.annotations[i];
        const Annotation& y = b.annotations[i];
        EXPECT_NEAR(x.rect.minX(), y.rect.minX(), 1e-9) << i;
        EXPECT_NEAR(x.rect.minY(), y.rect.minY(), 1e-9) << i;
        EXPECT_NEAR(x.rect.width(), y.rect.width(), 1e-9) << i;
        EXPECT_NEAR(x.rect.height(), y.rect.height(), 1e-9) << i;
        EXPECT_NEAR(AnnotationGeometry::normalizedDegrees(x.rotation), AnnotationGeometry::normalizedDegrees(y.rotation),
                    1e-9)
            << i;
        ASSERT_EQ(x.points.size(), y.points.size());
        for (size_t p = 0; p < x.points.size(); ++p) {
            EXPECT_NEAR(x.points[p].x, y.points[p].x, 1e-9);
            EXPECT_NEAR(x.points[p].y, y.points[p].y, 1e-9);
        }
    }
}
}  // namespace

TEST(DocumentOperations, PixelGrid) {
    AnnotationDocument twice(Size{100, 100}, 2);
    EXPECT_EQ(twice.pixelAligned(Rect(0.2, 0.2, 10.1, 10.1)), Rect(0, 0, 10.5, 10.5));
    EXPECT_EQ(twice.pixelAligned(Rect(3, 3, 0, 0)).size.width, 0.5);
    EXPECT_EQ(twice.pixelSize(Rect(0, 0, 10.25, 3)), (AnnotationDocument::PixelSize{21, 6}));
    EXPECT_EQ(twice.pixelSize(Rect()), (AnnotationDocument::PixelSize{1, 1}));
    AnnotationDocument once(Size{100, 100}, 1);
    EXPECT_EQ(once.pixelAligned(Rect(0, 0, 10.0005, 10)), Rect(0, 0, 10, 10));
}

TEST(DocumentOperations, CropMarksItemsReachingOutside) {
    AnnotationDocument d(Size{200, 200}, 1);
    d.annotations = {boxFrom({5, 20}, {50, 60}), boxFrom({9.6, 20}, {50, 60})};
    d.applyCrop(Rect(10, 10, 100, 100));
    ASSERT_TRUE(d.crop);
    EXPECT_EQ(*d.crop, Rect(10, 10, 100, 100));
    EXPECT_TRUE(d.annotations[0].clipped);
    EXPECT_FALSE(d.annotations[1].clipped);

    for (const std::optional<Rect>& none : {std::optional<Rect>(), std::optional<Rect>(Rect(0, 0, 200, 200)),
                                            std::optional<Rect>(Rect(0.0002, 0, 200, 200)),
                                            std::optional<Rect>(Rect(10, 10, 50, 0.5)), std::optional<Rect>(Rect::null())}) {
        AnnotationDocument c = d;
        c.applyCrop(none);
        EXPECT_FALSE(c.crop);
        EXPECT_FALSE(c.annotations[0].clipped);
    }
}

TEST(DocumentOperations, CanvasGrowsOverUnclippedItems) {
    AnnotationDocument d(Size{100, 100}, 1);
    d.annotations = {item(AnnotationKind::arrow, {}, {{90, 50}, {150, 50}})};
    const double outset = d.annotations[0].strokeOutset();
    EXPECT_EQ(d.canvasRect(false), Rect(0, 0, 100, 100));
    EXPECT_EQ(d.canvasRect(true).maxX(), std::ceil(150 + outset));
    d.annotations[0].clipped = true;
    EXPECT_EQ(d.canvasRect(true), Rect(0, 0, 100, 100));
    d.annotations = {item(AnnotationKind::pen)};  // nothing drawn: no growth
    EXPECT_EQ(d.canvasRect(true), Rect(0, 0, 100, 100));
}

TEST(DocumentOperations, QuarterTurnsAndMirrors) {
    AnnotationDocument d(Size{200, 100}, 1);
    d.crop = Rect(10, 20, 50, 30);
    Annotation dot = item(AnnotationKind::pen, {}, {{0, 100}, {20, 30}});
    Annotation text = item(AnnotationKind::text, Rect(10, 10, 60, 20));
    Annotation box = item(AnnotationKind::rectangle, Rect(100, 10, 60, 20));
    Annotation counter = item(AnnotationKind::counter, Rect(30, 40, 20, 20), {{90, 90}});
    counter.rotation = 12;
    Annotation curved = item(AnnotationKind::arrow, {}, {{5, 5}, {50, 5}});
    curved.control = Point{20, 40};
    d.annotations = {dot, text, box, counter, curved};
    d.backdrop.aspect = SelectionRatio(16, 9);

    const auto cw = d.rotated(true);
    EXPECT_EQ(cw.imageSize, (Size{100, 200}));
    EXPECT_EQ(*cw.crop, Rect(20, 140, 30, 50));
    EXPECT_EQ(cw.annotations[0].points[0], (Point{100, 200}));
    EXPECT_EQ(cw.annotations[1].rect.size, (Size{60, 20}));
    EXPECT_EQ(cw.annotations[1].rotation, -90);
    EXPECT_EQ(cw.annotations[2].rect.size, (Size{20, 60}));
    EXPECT_EQ(cw.annotations[2].rotation, 0);
    EXPECT_EQ(cw.annotations[3].rotation, 12);
    EXPECT_EQ(*cw.backdrop.aspect, SelectionRatio(9, 16));

    expectClose(cw.rotated(true).rotated(true).rotated(true), d);
    expectClose(cw.rotated(false), d);

    Annotation stamp = item(AnnotationKind::stamp, Rect(0, 0, 10, 10));
    stamp.rotation = 30;
    Annotation blur = item(AnnotationKind::blur, Rect(0, 0, 10, 10));
    blur.rotation = 10;
    d.annotations = {stamp, blur, curved};
    const auto mirrored = d.flipped(true);
    EXPECT_EQ(mirrored.annotations[0].rotation, -30);
    EXPECT_EQ(mirrored.annotations[0].rect, Rect(190, 0, 10, 10));
    EXPECT_EQ(mirrored.annotations[1].rotation, 0);
    EXPECT_EQ(*mirrored.annotations[2].control, (Point{180, 40}));
    EXPECT_EQ(*mirrored.crop, Rect(140, 20, 50, 30));
    expectClose(mirrored.flipped(true), d.flipped(true).flipped(true));
    EXPECT_EQ(d.flipped(false).annotations[2].points[0], (Point{5, 95}));
}

// Four clockwise turns give back what was there, for documents of every kind of item.
TEST(DocumentOperations, FourTurnsAreTheIdentity) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-50, 400);
    for (int round = 0; round < 50; ++round) {
        AnnotationDocument d(Size{std::fabs(u(rng)) + 1, std::fabs(u(rng)) + 1}, 1);
        if (round % 2) d.crop = Rect(u(rng), u(rng), std::fabs(u(rng)), std::fabs(u(rng)));
        for (AnnotationKind kind : allCases<AnnotationKind>()) {
            Annotation a = item(kind, Rect(u(rng), u(rng), std::fabs(u(rng)), std::fabs(u(rng))),
                                {{u(rng), u(rng)}, {u(rng), u(rng)}});
            a.rotation = u(rng);
            d.annotations.push_back(a);
        }
        expectClose(d.rotated(true).rotated(true).rotated(true).rotated(true), d);
    }
}

TEST(DocumentOperations, ArrangeTable) {
    const Annotation a = item(AnnotationKind::pen), b = item(AnnotationKind::pen), c = item(AnnotationKind::pen),
                     e = item(AnnotationKind::pen);
    using Op = AnnotationDocument::Arrange;
    struct Case {
        Op op;
        std::vector<Annotation> start;
        std::unordered_set<Uuid> selected;
        std::vector<Annotation> expected;
    };
    const std::vector<Case> cases = {
        {Op::forward, {a, b, c, e}, {b.id, c.id}, {a, e, b, c}},
        {Op::backward, {a, b, c, e}, {b.id, c.id}, {b, c, a, e}},
        {Op::front, {a, b, c, e}, {b.id, c.id}, {a, e, b, c}},
        {Op::back, {a, b, c, e}, {b.id, c.id}, {b, c, a, e}},
        {Op::backward, {a, b}, {a.id}, {a, b}},
        {Op::forward, {a, b}, {b.id}, {a, b}},
        {Op::front, {a, b, c}, {a.id, c.id, Uuid::random()}, {b, a, c}},
        {Op::forward, {a, b, c}, {}, {a, b, c}},
    };
    for (const auto& t : cases) {
        AnnotationDocument d(Size{10, 10}, 1);
        d.annotations = t.start;
        d.arrange(t.selected, t.op);
        EXPECT_EQ(d.annotations, t.expected) << static_cast<int>(t.op);
    }
}

TEST(DocumentOperations, HitAndItemsFollowDrawingOrder) {
    AnnotationDocument d(Size{100, 100}, 1);
    const Annotation lower = boxFrom({0, 0}, {50, 50});
    const Annotation upper = boxFrom({25, 25}, {75, 75});
    d.annotations = {lower, upper, item(AnnotationKind::pen)};
    EXPECT_EQ(d.hit({30, 30}, 0)->id, upper.id);
    EXPECT_EQ(d.hit({10, 10}, 0)->id, lower.id);
    EXPECT_EQ(d.hit({90, 90}, 0), nullptr);
    EXPECT_EQ(d.items(Rect(20, 20, 40, 40)), (std::vector<Uuid>{lower.id, upper.id}));
}
