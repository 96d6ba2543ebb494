#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CaptureCore/Editor/Annotations/Annotation.h"

using namespace capture;
using H = AnnotationHandle;

namespace {
Annotation item(AnnotationKind kind, Rect rect = {}, std::vector<Point> points = {}) {
    return Annotation(Uuid::random(), kind, rect, std::move(points));
}
std::vector<H> handleKinds(const Annotation& a) {
    std::vector<H> out;
    for (const auto& [h, p] : a.handles(20)) out.push_back(h);
    return out;
}
}  // namespace

TEST(AnnotationHit, HitTable) {
    Annotation outline = item(AnnotationKind::rectangle, Rect(0, 0, 100, 50));
    Annotation halfFill = outline;
    halfFill.style.fill = RGBA::white.withAlpha(0.5);
    Annotation faintFill = outline;
    faintFill.style.fill = RGBA::white.withAlpha(0.005);
    Annotation ring = item(AnnotationKind::ellipse, Rect(0, 0, 100, 50));
    Annotation thin = item(AnnotationKind::rectangle, Rect(0, 0, 8, 8));  // narrower than twice the reach
    Annotation turned = item(AnnotationKind::filledRectangle, Rect(0, 0, 100, 10));
    turned.rotation = 45;
    Annotation arrow = item(AnnotationKind::arrow, {}, {{0, 0}, {100, 0}});
    Annotation counter = item(AnnotationKind::counter, Rect(0, 0, 40, 40));
    Annotation pointer = counter;
    pointer.points = {{100, 20}};
    Annotation bubble = item(AnnotationKind::text, Rect(0, 0, 40, 20), {{100, 10}});
    bubble.style.textStyle = TextBoxStyle::bubble;
    Annotation pen = item(AnnotationKind::pen);

    struct Case {
        const char* name;
        const Annotation& a;
        Point p;
        double tolerance;
        bool hit;
    };
    const Case cases[] = {
        {"outline band", outline, {1, 25}, 3, true},
        {"outline inside", outline, {50, 25}, 3, false},
        {"half fill inside", halfFill, {50, 25}, 3, true},
        {"faint fill inside", faintFill, {50, 25}, 3, false},
        {"ellipse rim", ring, {1, 25}, 3, true},
        {"ellipse centre", ring, {50, 25}, 3, false},
        {"ellipse corner", ring, {2, 2}, 3, false},
        {"thin box inside", thin, {4, 4}, 3, true},
        {"turned box only unrotated", turned, {90, 5}, 0, false},
        {"turned box on its axis", turned, {50 + 30 * std::sqrt(0.5), 5 + 30 * std::sqrt(0.5)}, 0, true},
        {"arrow 11 away", arrow, {50, 11}, 4, true},
        {"arrow 12 away", arrow, {50, 12}, 4, false},
        {"counter disc", counter, {20, 39}, 0, true},
        {"counter beside", counter, {45, 20}, 0, false},
        {"counter pointer", pointer, {70, 21}, 0, true},
        {"bubble tail", bubble, {70, 13}, 0, true},
        {"bubble far", bubble, {70, 16}, 0, false},
        {"empty pen", pen, {0, 0}, 100, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a.contains(c.p, c.tolerance), c.hit) << c.name;
}

TEST(AnnotationHit, BoundsCoverWhatIsDrawn) {
    Annotation bubble = item(AnnotationKind::text, Rect(0, 0, 40, 20), {{100, 60}});
    bubble.style.textStyle = TextBoxStyle::bubble;
    EXPECT_EQ(bubble.bounds(), Rect(-2, -2, 104, 64));
    Annotation picture = item(AnnotationKind::image, Rect(0, 0, 10, 10));
    picture.rotation = 45;
    const Rect b = picture.bounds();
    EXPECT_NEAR(b.width(), 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(b.midX(), 5, 1e-9);
    EXPECT_TRUE(item(AnnotationKind::pen).bounds().isNull());
    Annotation curved = item(AnnotationKind::arrow, {}, {{0, 0}, {100, 0}});
    curved.control = Point{50, 100};
    EXPECT_NEAR(curved.bounds().maxY(), 50 + 12.5, 1e-9);  // the curve's apex plus the arrow outset
}

TEST(AnnotationHit, HandlesInOrder) {
    Annotation text = item(AnnotationKind::text, Rect(0, 0, 40, 20), {{100, 10}});
    text.style.textStyle = TextBoxStyle::bubble;
    const std::vector<H> expected{H::resize(SelectionHandle::topLeft), H::resize(SelectionHandle::topRight),
                                  H::resize(SelectionHandle::bottomRight), H::resize(SelectionHandle::bottomLeft),
                                  H::of(H::Kind::rotate), H::of(H::Kind::tail)};
    EXPECT_EQ(handleKinds(text), expected);
    const auto placed = text.handles(20);
    EXPECT_EQ(placed[4].second, (Point{20, 40}));

    EXPECT_EQ(handleKinds(item(AnnotationKind::arrow, {}, {{0, 0}, {9, 9}})),
              (std::vector<H>{H::of(H::Kind::start), H::of(H::Kind::end)}));
    EXPECT_TRUE(handleKinds(item(AnnotationKind::pen, {}, {{0, 0}, {2, 1}})).empty());
    EXPECT_EQ(handleKinds(item(AnnotationKind::pen, {}, {{0, 0}, {3, 1}})).size(), 8u);
    EXPECT_TRUE(handleKinds(item(AnnotationKind::counter, Rect(0, 0, 30, 30))).empty());
    EXPECT_EQ(handleKinds(item(AnnotationKind::blur, Rect(0, 0, 30, 30))).size(), 8u);
    EXPECT_EQ(handleKinds(item(AnnotationKind::rectangle, Rect(0, 0, 30, 30))).size(), 9u);
}

TEST(AnnotationHit, DraggingHandles) {
    Annotation counter = item(AnnotationKind::counter, Rect(0, 0, 40, 40), {{100, 20}});
    EXPECT_TRUE(counter.dragging(H::of(H::Kind::tip), {25, 25}, false).points.empty());
    const auto ray = counter.dragging(H::of(H::Kind::tip), {80, 30}, true).points;
    ASSERT_EQ(ray.size(), 1u);
    EXPECT_NEAR(ray[0].y, 20, 1e-9);  // the nearest 45° ray from the centre is horizontal

    Annotation box = item(AnnotationKind::rectangle, Rect(0, 0, 40, 40));
    EXPECT_EQ(box.dragging(H::of(H::Kind::rotate), {-50, 20}, false).rotation, 90);
    const double twoDegrees = 2 * M_PI / 180;
    EXPECT_EQ(box.dragging(H::of(H::Kind::rotate), {20 - 50 * std::cos(twoDegrees), 20 + 50 * std::sin(twoDegrees)}, false)
                  .rotation,
              90);

    Annotation picture = item(AnnotationKind::image, Rect(0, 0, 100, 50));
    const Rect keep = picture.dragging(H::resize(SelectionHandle::bottomRight), {150, -10}, false).rect;
    EXPECT_NEAR(keep.width() / keep.height(), 2, 1e-9);
    const Rect free = picture.dragging(H::resize(SelectionHandle::bottomRight), {150, -10}, true).rect;
    EXPECT_EQ(free, Rect(0, -10, 150, 60));
    Annotation rect = item(AnnotationKind::rectangle, Rect(0, 0, 100, 50));
    EXPECT_EQ(rect.dragging(H::resize(SelectionHandle::bottomRight), {150, -10}, false).rect, Rect(0, -10, 150, 60));

    Annotation text = item(AnnotationKind::text, Rect(0, 0, 100, 40));
    text.clipped = true;
    const auto half = text.dragging(H::resize(SelectionHandle::bottomRight), {50, 20}, false);
    EXPECT_EQ(half.style.fontSize, 12);
    EXPECT_FALSE(half.clipped);
    EXPECT_EQ(text.dragging(H::resize(SelectionHandle::bottomRight), {10, 36}, false).style.fontSize, 6);
    text.style.fontSize = 300;
    EXPECT_EQ(text.dragging(H::resize(SelectionHandle::bottomRight), {1000, -400}, false).style.fontSize, 400);

    Annotation line = item(AnnotationKind::line, {}, {{0, 0}, {10, 0}});
    EXPECT_EQ(line.dragging(H::of(H::Kind::end), {10, 3}, true).points[1], (Point{std::hypot(10, 3), 0}));
    Annotation stroke = item(AnnotationKind::pen, {}, {{0, 0}, {10, 10}, {20, 0}});
    const auto wide = stroke.dragging(H::resize(SelectionHandle::right), {40, 5}, false).points;
    EXPECT_EQ(wide, (std::vector<Point>{{0, 0}, {20, 10}, {40, 0}}));
}

TEST(AnnotationHit, MovingAndResizing) {
    Annotation bubble = item(AnnotationKind::text, Rect(0, 0, 40, 20), {{100, 10}});
    bubble.style.textStyle = TextBoxStyle::bubble;
    bubble.clipped = true;
    const auto moved = bubble.moved(10, 0);
    EXPECT_EQ(moved.rect, Rect(10, 0, 40, 20));
    EXPECT_EQ(moved.points[0], (Point{100, 10}));
    EXPECT_FALSE(moved.clipped);
    Annotation arrow = item(AnnotationKind::arrow, {}, {{0, 0}, {10, 0}});
    arrow.control = Point{5, 5};
    EXPECT_EQ(arrow.moved(1, 2).control, (Point{6, 7}));

    Annotation turned = item(AnnotationKind::rectangle, Rect(0, 0, 60, 30));
    turned.rotation = 30;
    const Point topLeft = turned.toWorld({0, 30});
    const auto grown = turned.resized(Size{90, 50});
    EXPECT_EQ(grown.rect.size, (Size{90, 50}));
    const Point after = grown.toWorld({grown.rect.minX(), grown.rect.maxY()});
    EXPECT_NEAR(after.x, topLeft.x, 1e-9);
    EXPECT_NEAR(after.y, topLeft.y, 1e-9);
    const auto corners = turned.corners();
    EXPECT_NEAR(corners[3].x, topLeft.x, 1e-9);
}
