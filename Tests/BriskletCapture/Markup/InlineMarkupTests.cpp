// What a drag makes with each markup tool, the undo stack of commits, and the lens.
#include <gtest/gtest.h>

#include <cmath>

#include "BriskletCapture/Capture/Markup/InlineMarkup.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"

using namespace capture;
using namespace capture::app;
using Tool = InlineMarkup::Tool;

namespace {

// A capture of `points` at `scale`, one colour all over.
Image solid(Size points, double scale, PixelBGRA colour = PixelBGRA{40, 80, 120, 255}) {
    ImageBuffer b(int(std::lround(points.width * scale)), int(std::lround(points.height * scale)));
    b.fill(colour);
    return Image(std::move(b), ColorSpace::sRGB(), scale);
}

std::vector<AnnotationKind> kinds(const std::vector<Annotation>& items) {
    std::vector<AnnotationKind> out;
    for (const Annotation& a : items) out.push_back(a.kind);
    return out;
}

TEST(InlineMarkup, TheDocumentIsThePictureInPointsAtTheCaptureScale) {
    struct Case {
        double scale;
        Size points;
        double documentScale;
    } cases[] = {{2, {100, 50}, 2}, {1, {100, 50}, 1}, {0.1, {100, 50}, 0.25}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scale);
        InlineMarkup markup(solid(k.points, k.scale), k.scale);
        EXPECT_EQ(markup.document.scale, k.documentScale);
        EXPECT_NEAR(markup.document.imageSize.width, markup.base.width() / k.documentScale, 1e-9);
        EXPECT_NEAR(markup.document.imageSize.height, markup.base.height() / k.documentScale, 1e-9);
        EXPECT_EQ(markup.tool, Tool::rectangle);
        EXPECT_TRUE(markup.steps.empty());
    }
}

TEST(InlineMarkup, EachToolTurnsADragIntoItsMarksOrNothingWhenTooShort) {
    struct Case {
        const char* name;
        Tool tool;
        Point a, b;
        std::vector<AnnotationKind> kinds;
        Rect rect;  // of the first mark
        std::vector<Point> points;
    } cases[] = {
        {"1-point rectangle", Tool::rectangle, {50, 50}, {51, 51}, {}, {}, {}},
        {"thin rectangle", Tool::rectangle, {50, 50}, {150, 51.9}, {}, {}, {}},
        {"rectangle dragged up-left",
         Tool::rectangle,
         {150, 100},
         {50, 50},
         {AnnotationKind::rectangle},
         Rect(50, 50, 100, 50),
         {}},
        {"redaction", Tool::redact, {10, 10}, {40, 30}, {AnnotationKind::blur}, Rect(10, 10, 30, 20), {}},
        {"short arrow", Tool::arrow, {10, 10}, {11, 11}, {}, {}, {}},
        {"arrow",
         Tool::arrow,
         {10, 10},
         {12, 10},
         {AnnotationKind::arrow},
         Rect(0, 0, 0, 0),
         {{10, 10}, {12, 10}}},
        {"highlight",
         Tool::highlight,
         {10, 10},
         {90, 10},
         {AnnotationKind::highlighter},
         Rect(0, 0, 0, 0),
         {{10, 10}, {90, 10}}},
        {"short measure", Tool::measure, {10, 10}, {11.5, 10}, {}, {}, {}},
        {"text drags nothing", Tool::text, {10, 10}, {90, 90}, {}, {}, {}},
        {"lens drags nothing", Tool::lens, {10, 10}, {90, 90}, {}, {}, {}},
    };
    InlineMarkup markup(solid({200, 120}, 1), 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        markup.tool = k.tool;
        const std::vector<Annotation> marks = markup.marks(k.a, k.b);
        ASSERT_EQ(kinds(marks), k.kinds);
        if (marks.empty()) continue;
        EXPECT_EQ(marks[0].rect, k.rect);
        EXPECT_EQ(marks[0].points, k.points);
        EXPECT_EQ(marks[0].rotation, 0);
        EXPECT_FALSE(marks[0].clipped);
    }
    markup.tool = Tool::redact;
    EXPECT_EQ(markup.marks({10, 10}, {40, 30})[0].style.blurStyle, BlurStyle::blackout);
}

TEST(InlineMarkup, AMeasurementIsLabelledInPixelsAndOneUndoTakesBackLineAndLabel) {
    InlineMarkup markup(solid({300, 200}, 2), 2);
    markup.tool = Tool::rectangle;
    markup.commit(markup.marks({5, 5}, {50, 50}));
    markup.tool = Tool::measure;
    const std::vector<Annotation> marks = markup.marks({20, 40}, {120, 40});
    ASSERT_EQ(kinds(marks), (std::vector<AnnotationKind>{AnnotationKind::line, AnnotationKind::text}));
    EXPECT_EQ(marks[0].points, (std::vector<Point>{{20, 40}, {120, 40}}));
    const Annotation& label = marks[1];
    EXPECT_EQ(label.text, "200 px") << "100 points at scale 2";
    EXPECT_EQ(label.style.textStyle, TextBoxStyle::label);
    EXPECT_EQ(label.style.fontSize, 13);
    ASSERT_GT(label.rect.width(), 0);
    ASSERT_GT(label.rect.height(), 0);
    // Its top-left corner at the midpoint.
    EXPECT_EQ(label.rect.minX(), 70);
    EXPECT_DOUBLE_EQ(label.rect.maxY(), 40);
    // A diagonal rounds: 3-4-5 times 10.5 points at scale 2 is 105 pixels.
    EXPECT_EQ(markup.marks({0, 0}, {31.5, 42})[1].text, "105 px");

    markup.commit(marks);
    EXPECT_EQ(markup.steps, (std::vector<size_t>{1, 2}));
    ASSERT_TRUE(markup.undo());
    ASSERT_EQ(markup.document.annotations.size(), 1u) << "line and label went together";
    EXPECT_EQ(markup.document.annotations[0].kind, AnnotationKind::rectangle);
    ASSERT_TRUE(markup.undo());
    EXPECT_FALSE(markup.undo()) << "nothing left to take back";
    EXPECT_TRUE(markup.document.annotations.empty());
    markup.commit({});
    EXPECT_TRUE(markup.steps.empty()) << "an empty commit is no step";
}

TEST(InlineMarkup, CountersAreNumberedByThoseCommittedKeptInsideAndGetATailPast18Points) {
    InlineMarkup markup(solid({200, 100}, 1), 1);
    markup.tool = Tool::number;
    markup.commit(markup.marks({100, 50}, {100, 50}));
    markup.commit(markup.marks({150, 50}, {150, 50}));
    struct Case {
        const char* name;
        Point a, b;
        Rect rect;
        std::vector<Point> tail;
    } cases[] = {
        {"5 points from the left edge", {5, 50}, {5, 50}, Rect(0, 35, 30, 30), {}},
        {"in the top-right corner", {199, 99}, {199, 99}, Rect(170, 70, 30, 30), {}},
        {"dragged 19 points", {60, 50}, {79, 50}, Rect(45, 35, 30, 30), {{79, 50}}},
        {"dragged 18 points", {60, 50}, {78, 50}, Rect(45, 35, 30, 30), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<Annotation> marks = markup.marks(k.a, k.b);
        ASSERT_EQ(kinds(marks), std::vector<AnnotationKind>{AnnotationKind::counter});
        EXPECT_EQ(marks[0].number, 3) << "two counters are already in the document";
        EXPECT_EQ(marks[0].rect, k.rect);
        EXPECT_EQ(marks[0].points, k.tail);
    }
    // A draft is not counted; undoing a counter frees its number.
    ASSERT_TRUE(markup.undo());
    EXPECT_EQ(markup.marks({5, 5}, {5, 5})[0].number, 2);
}

TEST(InlineMarkup, AStampIsACheckSealKeptWhollyInsideTheImage) {
    InlineMarkup markup(solid({120, 80}, 2), 2);
    markup.tool = Tool::stamp;
    struct Case {
        Point b;
        Rect rect;
    } cases[] = {
        {{120, 80}, Rect(86, 46, 34, 34)}, {{0, 0}, Rect(0, 0, 34, 34)}, {{60, 40}, Rect(43, 23, 34, 34)}};
    for (const Case& k : cases) {
        const std::vector<Annotation> marks = markup.marks({10, 10}, k.b);
        ASSERT_EQ(kinds(marks), std::vector<AnnotationKind>{AnnotationKind::stamp});
        EXPECT_EQ(marks[0].rect, k.rect) << "centred on the release point " << k.b.x << "," << k.b.y;
        EXPECT_EQ(marks[0].stampKind, std::optional<StampKind>(StampKind::symbol));
        EXPECT_EQ(marks[0].text, "checkmark.seal.fill");
    }
}

TEST(InlineMarkup, TextIsCommittedAsTypedAndBlankTextIsNothing) {
    InlineMarkup markup(solid({200, 100}, 1), 1);
    EXPECT_EQ(markup.textMark(" \n\t ", {10, 90}), std::nullopt);
    std::optional<Annotation> item = markup.textMark("  안녕 ", {10, 90});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, AnnotationKind::text);
    EXPECT_EQ(item->text, "  안녕 ") << "the text as typed, spaces included";
    EXPECT_EQ(item->rect.minX(), 10);
    EXPECT_DOUBLE_EQ(item->rect.maxY(), 90) << "its top edge at the click";
    EXPECT_GT(item->rect.width(), 0);
}

class InlineMarkupLens : public ::testing::Test {
protected:
    EditorAssets assets;
};

TEST_F(InlineMarkupLens, TheLensIsAMagnifiedCircleOfTheMarkedImageAtMost92PointsAcross) {
    struct Case {
        Size points;
        double scale;
        double side;
    } cases[] = {{{60, 40}, 1, 40}, {{300, 200}, 2, 92}, {{4, 50}, 1, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.side);
        InlineMarkup markup(solid(k.points, k.scale), k.scale, &assets);
        markup.magnify({k.points.width / 2, k.points.height / 2});
        ASSERT_EQ(markup.document.annotations.size(), 1u);
        const Annotation& lens = markup.document.annotations[0];
        EXPECT_EQ(lens.kind, AnnotationKind::image);
        EXPECT_EQ(lens.rect.width(), k.side);
        EXPECT_EQ(lens.rect.height(), k.side);
        EXPECT_GE(lens.rect.minX(), 0);
        EXPECT_LE(lens.rect.maxX(), k.points.width);
        ASSERT_TRUE(lens.asset);
        const Image picture = assets.image(*lens.asset);
        ASSERT_FALSE(picture.isNull()) << "registered in the asset store";
        EXPECT_EQ(picture.width(), int(std::lround(k.side * k.scale)));
        EXPECT_EQ(markup.steps, std::vector<size_t>{1});
    }
    for (Size tiny : {Size{3, 50}, Size{50, 3.5}}) {
        InlineMarkup markup(solid(tiny, 2), 2, &assets);
        markup.magnify({1, 1});
        EXPECT_TRUE(markup.document.annotations.empty()) << "under 4 points a side there is no lens";
        EXPECT_TRUE(markup.steps.empty());
    }
}

TEST_F(InlineMarkupLens, EarlierMarksAppearMagnifiedInsideTheLensWithinItsAccentRing) {
    // A red rectangle's left edge runs through the lens's middle.
    InlineMarkup markup(solid({200, 200}, 1, PixelBGRA{255, 255, 255, 255}), 1, &assets);
    markup.commit(markup.marks({100, 20}, {180, 180}));
    markup.tool = Tool::lens;
    markup.magnify({100, 100});
    ASSERT_EQ(markup.document.annotations.size(), 2u);
    const Annotation& lens = markup.document.annotations[1];
    EXPECT_EQ(lens.rect, Rect(54, 54, 92, 92));
    const Image picture = assets.image(*lens.asset);
    ASSERT_EQ(picture.width(), 92);
    const PixelBGRA middle = picture.pixel(46, 46);
    EXPECT_GT(middle.r, 200);
    EXPECT_LT(middle.g, 80) << "the rectangle's edge, doubled in width, at the centre";
    const PixelBGRA left = picture.pixel(20, 46);
    EXPECT_GT(left.g, 200) << "the white capture left of the edge";
    EXPECT_EQ(picture.pixel(0, 0).a, 0) << "outside the circle nothing";
    const PixelBGRA ring = picture.pixel(1, 46);
    EXPECT_NEAR(ring.b, 232, 40) << "the accent ring";
    EXPECT_NEAR(ring.g, 100, 40);
}

TEST_F(InlineMarkupLens, AnUndoneLensGivesItsPictureBackAndAReleaseGivesBackTheRest) {
    InlineMarkup markup(solid({200, 200}, 1), 1, &assets);
    assets.setImage("someone-else", solid({4, 4}, 1));
    markup.magnify({50, 50});
    markup.commit(markup.marks({10, 10}, {60, 60}));
    markup.magnify({150, 150});
    ASSERT_EQ(markup.document.annotations.size(), 3u);
    const std::string first = *markup.document.annotations[0].asset;
    const std::string second = *markup.document.annotations[2].asset;
    ASSERT_EQ(assets.images().size(), 3u);

    ASSERT_TRUE(markup.undo());
    EXPECT_TRUE(assets.image(second).isNull()) << "the undone lens's picture is gone from the store";
    EXPECT_FALSE(assets.image(first).isNull()) << "the lens still in the document keeps its picture";
    ASSERT_TRUE(markup.undo());  // the rectangle: no picture of its own
    EXPECT_FALSE(assets.image(first).isNull());

    markup.magnify({150, 150});
    ASSERT_EQ(assets.images().size(), 3u);
    markup.releaseLenses();
    EXPECT_EQ(assets.images().size(), 1u) << "every lens picture released, nothing else";
    EXPECT_FALSE(assets.image("someone-else").isNull());
    markup.releaseLenses();  // twice is harmless
    EXPECT_EQ(assets.images().size(), 1u);
}

}  // namespace
