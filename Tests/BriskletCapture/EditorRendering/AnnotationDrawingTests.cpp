#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <QMimeData>

#include "BriskletCapture/Editor/EditorTemporaryExports.h"
#include "BriskletCapture/Editor/Rendering/AnnotationPictures.h"
#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/Qt/QtImage.h"
#include "Support/FakePasteboard.h"
#include "Support/TempDir.h"

using namespace capture;
namespace D = capture::EditorAnnotationDrawing;
namespace R = capture::EditorRenderer;

namespace {

Image white(int w, int h) {
    ImageBuffer b(w, h);
    b.fill(PixelBGRA{255, 255, 255, 255});
    return Image(std::move(b));
}

// A flattened white picture with the items on it, at scale 1.
struct Drawn {
    Image image;
    // The pixel whose square spans document (x … x+1, y … y+1), y up.
    PixelBGRA at(double x, double y) const {
        return image.pixel(int(std::floor(x)), image.height() - 1 - int(std::floor(y)));
    }
    bool isWhite(double x, double y) const {
        const PixelBGRA p = at(x, y);
        return p.r > 245 && p.g > 245 && p.b > 245;
    }
    // The annotations' red (0.94, 0.23, 0.23), fully covering the pixel.
    bool isRed(double x, double y) const {
        const PixelBGRA p = at(x, y);
        return p.r > 225 && p.g < 75 && p.b < 75;
    }
};

Drawn draw(std::vector<Annotation> items, int w = 400, int h = 200, std::optional<Watermark> watermark = {}) {
    AnnotationDocument doc(w, h, 1);
    doc.annotations = std::move(items);
    if (watermark) doc.watermark = *watermark;
    const Image out = R::exportImage(doc, white(w, h), std::nullopt, false);
    if (const char* dir = std::getenv("BRISKLET_DRAWING_DUMP")) {
        static int n = 0;
        platform::toQImage(out).save(QString::fromUtf8(dir) + QStringLiteral("/drawn-%1.png").arg(++n));
    }
    return {out};
}

Annotation arrow(Point a, Point b, double width, ArrowStyle style = ArrowStyle::basic,
                 bool doubleHead = false) {
    Annotation item;
    item.kind = AnnotationKind::arrow;
    item.points = {a, b};
    item.style = AnnotationStyle();
    item.style.width = width;
    item.style.arrowStyle = style;
    item.style.doubleHead = doubleHead;
    return item;
}

Annotation boxItem(AnnotationKind kind, Rect r) {
    Annotation item;
    item.kind = kind;
    item.rect = r;
    item.style = AnnotationStyle();
    return item;
}

// What the text drawing measures with: 72 dpi, one point of font size per pixel.
QFontMetricsF metrics(const QFont& font) {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return QFontMetricsF(font, &device);
}

bool samePixels(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

}  // namespace

// ---- arrows ---------------------------------------------------------------------------------

struct HeadCase {
    const char* name;
    double from, to, width;
    double length, halfWidth;  // what the head must measure
};

class ArrowHeads : public ::testing::TestWithParam<HeadCase> {};

TEST_P(ArrowHeads, HeadLengthAndWidthFollowTheLineWidthAndLength) {
    const HeadCase c = GetParam();
    const Drawn d = draw({arrow({c.from, 100}, {c.to, 100}, c.width)});
    const double base = c.to - c.length;
    const double w = std::max(c.width, 1.0);
    // Just past the base the head is nearly full width; just before it only the body (w / 2) is.
    const double probe = std::floor(base) + 1 == std::ceil(base) ? std::ceil(base) : base;
    const double up = c.halfWidth - 2;
    ASSERT_GT(up, w / 2 + 1);
    EXPECT_TRUE(d.isRed(probe + 0.05, 100 + up - 1)) << "inside the head";
    EXPECT_TRUE(d.isRed(probe + 0.05, 100 - up)) << "inside the head, below";
    EXPECT_TRUE(d.isWhite(probe - 1, 100 + up - 1)) << "before the base: only the body";
    EXPECT_TRUE(d.isWhite(probe + 0.05, 100 + c.halfWidth + 1)) << "beyond the head's half width";
    EXPECT_TRUE(d.isWhite(c.to + 1, 100)) << "beyond the tip";
    EXPECT_TRUE(d.isRed(c.to - 3, 100)) << "near the tip";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ArrowHeads,
                         ::testing::Values(HeadCase{"short", 20, 30, 4, 6, 8.4},           // 0.6 × 10
                                           HeadCase{"longWide", 20, 300.6, 4, 13.6, 8.4},  // 3.4 × 4, 2.1 × 4
                                           HeadCase{"longThin", 20, 300, 1, 10, 6}),       // the minimums
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Arrows, OnlyBasicArrowsGetASecondHead) {
    for (ArrowStyle style : {ArrowStyle::basic, ArrowStyle::outlined, ArrowStyle::tapered}) {
        const Drawn d = draw({arrow({40, 100}, {300, 100}, 4, style, true)});
        const bool tail = d.isRed(52, 105);  // inside a tail head at the start, outside any body
        EXPECT_EQ(tail, style == ArrowStyle::basic) << int(style);
        EXPECT_TRUE(d.isRed(297, 100)) << int(style);
    }
}

TEST(Arrows, OutlinedHasAWhiteBorderOverTheImageAndTaperedWidensTowardsTheTip) {
    AnnotationDocument doc(400, 200, 1);
    ImageBuffer black(400, 200);
    black.fill(PixelBGRA{0, 0, 0, 255});
    doc.annotations = {arrow({40, 100}, {300, 100}, 4, ArrowStyle::outlined)};
    const Image outlined = R::exportImage(doc, Image(std::move(black)), std::nullopt, false);
    const PixelBGRA border = outlined.pixel(150, 200 - 1 - 103);  // body half width 2, border 2 beyond
    EXPECT_GT(border.g, 240);
    EXPECT_EQ(outlined.pixel(150, 200 - 1 - 107).g, 0);

    const Drawn tapered = draw({arrow({40, 100}, {300, 100}, 10, ArrowStyle::tapered)});
    // Half width 0.75 near the start, about 6 near the head.
    EXPECT_TRUE(tapered.isWhite(50, 102));
    EXPECT_TRUE(tapered.isRed(260, 103));
}

TEST(Arrows, TooShortOrTooFewPointsDrawNothingAndTheControlPointBendsTheBody) {
    Annotation one = arrow({50, 50}, {50.4, 50}, 4);
    Annotation single = arrow({50, 50}, {150, 50}, 4);
    single.points.resize(1);
    const Drawn none = draw({one, single});
    for (double x : {50.0, 100.0}) EXPECT_TRUE(none.isWhite(x, 50));

    Annotation curved = arrow({40, 100}, {300, 100}, 4);
    curved.control = Point{170, 180};  // the curve's middle passes y = 140
    const Drawn d = draw({curved});
    EXPECT_TRUE(d.isRed(170, 139.5));
    EXPECT_TRUE(d.isWhite(170, 100));
}

// ---- shapes, lines and strokes --------------------------------------------------------------

TEST(Dashes, ALineDashesTenAndEightAndARectangleTenAndSevenPointTwo) {
    Annotation line;
    line.kind = AnnotationKind::line;
    line.points = {{10, 150}, {390, 150}};
    line.style = AnnotationStyle();
    line.style.dashed = true;
    Annotation rect = boxItem(AnnotationKind::rectangle, Rect(20, 40, 360, 60));
    rect.style.dashed = true;
    const Drawn d = draw({line, rect});
    // Round caps add 2 to both ends of every dash: the line's dashes cover [8 + 18k, 22 + 18k].
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(d.isRed(15 + 18 * k, 150)) << "line dash " << k;
        EXPECT_TRUE(d.isWhite(23.5 + 18 * k, 150)) << "line gap " << k;
    }
    // The rectangle starts at its lower-left corner along the bottom edge: [18 + 17.2k, 32 + 17.2k].
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(d.isRed(25 + 17.2 * k, 40)) << "rectangle dash " << k;
        EXPECT_TRUE(d.isWhite(33.1 + 17.2 * k, 40)) << "rectangle gap " << k;
    }
}

TEST(Shapes, WidthZeroOrClearFillDrawsNothingAndCornersRoundByAtMostHalfTheSide) {
    Annotation bare = boxItem(AnnotationKind::rectangle, Rect(10, 10, 50, 50));
    bare.style.width = 0;
    Annotation clearFill = boxItem(AnnotationKind::filledRectangle, Rect(100, 10, 50, 50));
    clearFill.style.fill = RGBA(0, 0, 1, 0);
    Annotation rounded = boxItem(AnnotationKind::filledRectangle, Rect(200, 10, 40, 20));
    rounded.style.fill = RGBA::red;
    rounded.style.cornerRadius = 100;  // radius 10: the short ends are half circles
    const Drawn d = draw({bare, clearFill, rounded});
    for (double x : {10.0, 35.0, 60.0}) EXPECT_TRUE(d.isWhite(x, 10.5));
    EXPECT_TRUE(d.isWhite(125, 35));
    EXPECT_TRUE(d.isRed(220, 20));
    EXPECT_TRUE(d.isRed(200.5, 19.5));    // the middle of the round left end
    EXPECT_TRUE(d.isWhite(200.5, 10.5));  // its corner is cut away
}

TEST(Shapes, RotationTurnsCounterClockwiseInDegrees) {
    Annotation bar = boxItem(AnnotationKind::filledRectangle, Rect(100, 95, 100, 10));
    bar.style.fill = RGBA::red;
    bar.rotation = 90;
    const Drawn d = draw({bar});
    EXPECT_TRUE(d.isRed(150, 140));  // now upright through the centre
    EXPECT_TRUE(d.isWhite(110, 100));
}

TEST(Highlighter, TwoPointsEndSquareMorePointsEndRoundAndItMultipliesAtHalfAlpha) {
    auto stroke = [](std::vector<Point> points) {
        Annotation h;
        h.kind = AnnotationKind::highlighter;
        h.points = std::move(points);
        h.style = AnnotationStyle();
        h.style.color = RGBA(0, 0, 1, 1);
        h.style.width = 20;
        return h;
    };
    const Drawn two = draw({stroke({{50, 100}, {150, 100}})});
    const Drawn three = draw({stroke({{50, 100}, {100, 100}, {150, 100}})});
    EXPECT_TRUE(two.isWhite(44, 100));
    EXPECT_FALSE(three.isWhite(44, 100));
    // Blue multiplied at alpha 0.5 over white: red and green halve, blue stays.
    const PixelBGRA mid = two.at(100, 100);
    EXPECT_NEAR(mid.r, 128, 3);
    EXPECT_NEAR(mid.b, 255, 2);
}

TEST(Pen, OnePointIsARoundDot) {
    Annotation dot;
    dot.kind = AnnotationKind::pen;
    dot.points = {{100, 100}};
    dot.style = AnnotationStyle();
    dot.style.width = 10;
    const Drawn d = draw({dot});
    EXPECT_TRUE(d.isRed(100, 100));
    EXPECT_TRUE(d.isRed(96.5, 100));
    EXPECT_TRUE(d.isWhite(96, 104));  // a square cap would cover this corner
}

// ---- text -----------------------------------------------------------------------------------

TEST(TextMetrics, EmptyPlainTextIsASpaceAndATrailingLineFeedCountsAsALine) {
    AnnotationStyle style;
    const QFontMetricsF m = metrics(D::font(style));
    const Size empty = D::measure("", style);
    EXPECT_DOUBLE_EQ(empty.width, std::ceil(m.horizontalAdvance(QLatin1Char(' '))) + 6);
    EXPECT_DOUBLE_EQ(empty.height, std::ceil(m.height()) + 2);

    const Size one = D::measure("ab", style);
    const Size two = D::measure("ab\n", style);
    EXPECT_NEAR(two.height - one.height, m.height(), 1.0);
    EXPECT_GE(two.width, one.width);

    style.textStyle = TextBoxStyle::label;
    const Size label = D::measure("ab", style);
    EXPECT_DOUBLE_EQ(label.width, one.width - 6 + 0.9 * 24 + 2);
    EXPECT_DOUBLE_EQ(label.height, one.height - 2 + 12);
}

TEST(TextMetrics, AMeasuredBoxHoldsItsTextExactlyAsAWideBoxDoes) {
    for (TextBoxStyle box : {TextBoxStyle::plain, TextBoxStyle::label})
        for (const char* text :
             {"브리스클릿 캡처", "Wide WWW text", "두 줄\n둘째 줄", "이모지 😀 끝", "ends with space "}) {
            AnnotationStyle style;
            style.textStyle = box;
            style.fontSize = 19.5;
            style.fill = RGBA::white;
            const Size size = D::measure(text, style);
            Annotation fitted =
                boxItem(AnnotationKind::text, Rect(10, 200 - 10 - size.height, size.width, size.height));
            fitted.style = style;
            fitted.text = text;
            Annotation wide = fitted;
            wide.rect.size.width += 200;  // left aligned: the same lines, nothing wraps
            wide.rect.size.height += 100;
            wide.rect.origin.y -= 100;
            const Drawn a = draw({fitted}, 600, 200), b = draw({wide}, 600, 200);
            // Every red glyph pixel of the wide box is there in the measured one: nothing wrapped
            // onto a line that does not fit, nothing vanished.
            int glyphs = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 600; ++x) glyphs += b.at(x, y).r > 150 && b.at(x, y).g < 120;
            EXPECT_GT(glyphs, 30) << text;
            int missing = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 600; ++x)
                    missing += (b.at(x, y).r > 150 && b.at(x, y).g < 120) &&
                               !(a.at(x, y).r > 150 && a.at(x, y).g < 120);
            EXPECT_EQ(missing, 0) << text << " (" << int(box) << ")";
        }
}

TEST(TextDrawing, TextWrapsInsideItsBoxAndLabelsGetARoundedBoxWithAShadow) {
    Annotation text = boxItem(AnnotationKind::text, Rect(20, 20, 150, 160));
    text.text = "가나다 라마바 사아자 차카타 파하";
    text.style.color = RGBA(0, 0, 1, 1);
    Annotation label = boxItem(AnnotationKind::text, Rect(220, 60, 150, 60));
    label.style.textStyle = TextBoxStyle::label;
    label.style.fill = RGBA(0, 1, 0, 1);
    label.text = "";
    const Drawn d = draw({text, label});
    // Ink only within the box: more than one line, nothing right of it.
    int inkRows = 0;
    for (int y = 20; y < 180; ++y) {
        bool ink = false;
        for (int x = 20; x < 170; ++x) ink = ink || d.at(x, y).r < 100;
        inkRows += ink;
        for (int x = 172; x < 200; ++x) ASSERT_TRUE(d.isWhite(x, y)) << x << "," << y;
    }
    EXPECT_GT(inkRows, 40);  // at least two lines of 24-point text
    EXPECT_EQ(d.at(295, 90).g, 255);
    EXPECT_LT(d.at(295, 90).r, 5);
    EXPECT_LT(d.at(295, 58).g, 250);      // the shadow below the box
    EXPECT_TRUE(d.isWhite(295, 123));     // and not above it
    EXPECT_TRUE(d.isWhite(220.5, 60.5));  // a rounded corner
}

TEST(TextDrawing, ABubbleTailReachesAnOutsidePointOnly) {
    Annotation outside = boxItem(AnnotationKind::text, Rect(40, 100, 100, 50));
    outside.style.textStyle = TextBoxStyle::bubble;
    outside.style.fill = RGBA(0, 0, 1, 1);
    outside.points = {{90, 40}};
    Annotation inside = outside;
    inside.rect = Rect(240, 100, 100, 50);
    inside.points = {{290, 120}};
    const Drawn d = draw({outside, inside});
    EXPECT_LT(d.at(90, 50).r, 40);  // on the way to the tip
    EXPECT_TRUE(d.isWhite(290, 80));
    EXPECT_LT(d.at(290, 120).r, 40);
}

// ---- counters, stamps, layers ---------------------------------------------------------------

TEST(Counters, DiscRingNumberAndAPointerOnlyToAPointOutsideTheDisc) {
    Annotation counter = boxItem(AnnotationKind::counter, Rect(50, 50, 60, 60));
    counter.number = 7;
    counter.points = {{250, 80}};
    Annotation near = boxItem(AnnotationKind::counter, Rect(300, 50, 60, 60));
    near.number = 100;
    near.points = {{335, 60}};
    const Drawn d = draw({counter, near});
    EXPECT_TRUE(d.isRed(56, 80));      // the disc
    EXPECT_TRUE(d.isRed(200, 80));     // the pointer
    EXPECT_GT(d.at(81, 52.5).g, 200);  // the white ring inside the edge
    int white = 0;                     // the number's white ink around the centre
    for (int y = 65; y < 95; ++y)
        for (int x = 65; x < 95; ++x) white += d.at(x, y).g > 200;
    EXPECT_GT(white, 20);
    EXPECT_TRUE(d.isWhite(335, 40));  // no arrow out of the second disc
}

TEST(Counters, FromOneHundredTheNumberIsThreeQuartersAsLarge) {
    auto inkHeight = [](int64_t number) {
        Annotation c = boxItem(AnnotationKind::counter, Rect(100, 50, 100, 100));
        c.number = number;
        const Drawn d = draw({c});
        int top = 0, bottom = 200;
        for (int y = 60; y < 140; ++y)
            for (int x = 110; x < 190; ++x)
                if (d.at(x, y).g > 200 && std::hypot(x - 150, y - 100) < 40) {
                    top = std::max(top, y);
                    bottom = std::min(bottom, y);
                }
        return double(top - bottom);
    };
    const double small = inkHeight(100), large = inkHeight(99);
    EXPECT_NEAR(small / large, 0.75, 0.08);
}

TEST(Stamps, SymbolsAreTintedPicturesAndAnUnknownNameLeavesOnlyTheBacking) {
    Annotation star = boxItem(AnnotationKind::stamp, Rect(20, 40, 120, 120));
    star.stampKind = StampKind::symbol;
    star.text = "star.fill";
    star.style.color = RGBA(0, 0, 1, 1);
    star.style.sticker = false;
    Annotation unknown = star;
    unknown.rect = Rect(200, 40, 120, 120);
    unknown.text = "no.such.symbol";
    unknown.style.sticker = true;
    const Drawn d = draw({star, unknown}, 400, 200);
    EXPECT_LT(d.at(80, 100).r, 30);  // the star's middle, in blue
    EXPECT_GT(d.at(80, 100).b, 220);
    EXPECT_TRUE(d.isWhite(25, 45));    // outside the star's points
    EXPECT_TRUE(d.isWhite(260, 100));  // the white backing only
    EXPECT_LT(d.at(260, 36).r, 250);   // its shadow below it
    EXPECT_TRUE(D::hasSymbol("heart.fill"));
    EXPECT_FALSE(D::hasSymbol("../heart.fill"));
}

TEST(Stamps, EmojiAreInColourBadgesAreFilledAndOpacityFadesTheWholeStamp) {
    Annotation emoji = boxItem(AnnotationKind::stamp, Rect(20, 40, 120, 120));
    emoji.stampKind = StampKind::emoji;
    emoji.text = "😀";
    emoji.style.sticker = false;
    Annotation badge = boxItem(AnnotationKind::stamp, Rect(180, 60, 160, 60));
    badge.stampKind = StampKind::badge;
    badge.text = "OK";
    badge.style.color = RGBA(0, 0, 1, 1);
    badge.style.sticker = false;
    badge.style.opacity = 0.5;
    const Drawn d = draw({emoji, badge});
    int yellow = 0;  // the face's colour: not a tinted glyph
    for (int y = 50; y < 150; y += 2)
        for (int x = 30; x < 130; x += 2) {
            const PixelBGRA p = d.at(x, y);
            yellow += p.r > 200 && p.g > 150 && p.b < 100;
        }
    EXPECT_GT(yellow, 100);
    const PixelBGRA half = d.at(185, 90);  // blue at 0.5 over white
    EXPECT_NEAR(half.r, 128, 4);
    EXPECT_NEAR(half.b, 255, 2);
}

TEST(Stamps, StampSizesFollowTheKindAndThePictureShape) {
    ImageBuffer wide(200, 100);
    wide.fill(PixelBGRA{0, 0, 0, 255});
    EditorAssets::shared().setImage("drawing-test-wide", Image(std::move(wide)));
    const Size image = D::stampSize({StampKind::image, "drawing-test-wide"}, 40);
    EXPECT_DOUBLE_EQ(image.width, 128);
    EXPECT_DOUBLE_EQ(image.height, 64);
    const Size missing = D::stampSize({StampKind::image, "drawing-test-missing"}, 40);
    EXPECT_DOUBLE_EQ(missing.width, 64);
    const Size symbol = D::stampSize({StampKind::symbol, "star.fill"}, 40);
    EXPECT_DOUBLE_EQ(symbol.width, 64);
    EXPECT_DOUBLE_EQ(symbol.height, 64);
    const Size shortBadge = D::stampSize({StampKind::badge, "A"}, 40);
    const Size longBadge = D::stampSize({StampKind::badge, "AAAAAAAA"}, 40);
    EXPECT_DOUBLE_EQ(shortBadge.height, 40);
    EXPECT_GT(shortBadge.width, 36);
    EXPECT_GT(longBadge.width, shortBadge.width + 50);
}

TEST(SymbolPictures, SidesAreClampedAndCached) {
    EXPECT_EQ(D::symbolImage("heart.fill", RGBA::red, 4).width(), 16);
    EXPECT_EQ(D::symbolImage("heart.fill", RGBA::red, 5000).width(), 1024);
    EXPECT_EQ(D::symbolImage("heart.fill", RGBA::red, 40.5).width(), 41);
    EXPECT_TRUE(D::symbolImage("no.such.symbol", RGBA::red, 40).isNull());
    const QImage a = D::symbolImage("heart.fill", RGBA(0, 1, 0, 0.2), 64);
    EXPECT_EQ(a.cacheKey(), D::symbolImage("heart.fill", RGBA(0, 1, 0, 0.2), 64).cacheKey());
    EXPECT_EQ(a.pixelColor(32, 32).alpha(), 255);  // the palette colour is opaque
    EXPECT_EQ(a.pixelColor(32, 32).green(), 255);
}

TEST(ImageLayers, AMissingPictureIsAGreyPlaceholderAndAFoundOneIsDrawnAtItsOpacity) {
    ImageBuffer blue(10, 10);
    blue.fill(PixelBGRA{255, 0, 0, 255});
    EditorAssets::shared().setImage("drawing-test-blue", Image(std::move(blue)));
    Annotation layer = boxItem(AnnotationKind::image, Rect(20, 20, 100, 100));
    layer.asset = "drawing-test-blue";
    layer.style.opacity = 0.5;
    Annotation missing = boxItem(AnnotationKind::image, Rect(200, 20, 100, 100));
    missing.asset = "drawing-test-none";
    const Drawn d = draw({layer, missing});
    EXPECT_NEAR(d.at(70, 70).r, 128, 3);
    EXPECT_NEAR(d.at(70, 70).b, 255, 2);
    EXPECT_NEAR(d.at(250, 70).r, 207, 3);  // grey 0.6 at half alpha over white
}

// ---- the watermark --------------------------------------------------------------------------

TEST(Watermarks, RotationIsLimitedToFortyFiveDegreesEitherWay) {
    Watermark w;
    w.text = "BRISKLET 브리스클릿";
    w.layout = WatermarkLayout::diagonal;
    w.opacity = 1;
    w.size = 40;
    auto at = [&](double rotation) {
        w.rotation = rotation;
        return draw({}, 400, 400, w).image;
    };
    const Image forty5 = at(45);
    EXPECT_TRUE(samePixels(at(60), forty5));
    EXPECT_FALSE(samePixels(at(30), forty5));
    EXPECT_TRUE(samePixels(at(-90), at(-45)));
    // Turned counter-clockwise: the text rises to the right.
    int upperRight = 0, lowerRight = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 200; x < 400; ++x) (y < 200 ? upperRight : lowerRight) += forty5.pixel(x, y).r < 128;
    EXPECT_GT(upperRight, 4 * std::max(lowerRight, 1));
}

TEST(Watermarks, SingleSitsInTheLowerRightAndTiledCoversTheCanvas) {
    Watermark w;
    w.text = "WM";
    w.opacity = 1;
    w.size = 30;
    w.rotation = 0;
    w.layout = WatermarkLayout::single;
    const Drawn single = draw({}, 400, 200, w);
    int ink = 0, far = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool dark = single.at(x, y).r < 128;
            (x > 300 && y < 60 ? ink : far) += dark;
        }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(far, 0);

    w.layout = WatermarkLayout::tiled;
    w.rotation = 30;
    const Drawn tiled = draw({}, 400, 200, w);
    for (int qx = 0; qx < 4; ++qx)
        for (int qy = 0; qy < 2; ++qy) {
            int dark = 0;
            for (int y = qy * 100; y < qy * 100 + 100; ++y)
                for (int x = qx * 100; x < qx * 100 + 100; ++x) dark += tiled.at(x, y).r < 128;
            EXPECT_GT(dark, 20) << "quarter " << qx << "," << qy;
        }
}

TEST(Watermarks, SizeZeroAndTinyTextFinish) {
    Watermark w;
    w.text = ".";
    w.opacity = 1;
    w.layout = WatermarkLayout::tiled;
    for (double size : {0.0, -5.0, std::nan("")}) {
        w.size = size;
        const Drawn d = draw({}, 1600, 1200, w);
        EXPECT_EQ(d.image.width(), 1600) << size;
    }
}

// ---- temporary exports and the clipboard ----------------------------------------------------

namespace {

// Two temporary exports, one of them offered by the clipboard.
struct TemporaryExports : ::testing::Test {
    test::TempDir dir;
    std::optional<Url> held, loose;
    test::FakePasteboard board;

    void SetUp() override {
        EditorTemporary::setFolderOverride(Url::fileURL(dir.file("Editor")));
        held = EditorTemporary::write(white(4, 4), "held", 1);
        loose = EditorTemporary::write(white(4, 4), "loose", 1);
        ASSERT_TRUE(held && loose);
        auto content = std::make_unique<QMimeData>();
        content->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(held->absoluteString() + "\r\n"));
        board.setContent(std::move(content));
    }
    void TearDown() override { EditorTemporary::setFolderOverride(std::nullopt); }
    // Both exports' folders last changed more than a day ago.
    void age() {
        for (const auto& u : {*held, *loose}) {
            const std::string folder = u.deletingLastPathComponent().path();
            timespec old[2] = {{::time(nullptr) - 90000, 0}, {::time(nullptr) - 90000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
        }
    }
};

}  // namespace

TEST_F(TemporaryExports, AFolderTheClipboardOffersOutlivesItsDay) {
    ASSERT_NO_FATAL_FAILURE(age());
    EXPECT_EQ(app::EditorTemporaryExports::prune(board), 1u);
    EXPECT_TRUE(fileExists(held->path()));
    EXPECT_FALSE(fileExists(loose->path()));
}

// Opening an editor asks for the clean-up: the calling thread touches neither the folder nor the
// clipboard, the clipboard (whose owner may be slow to answer) is read only when something is old
// enough to go, and what the clipboard offers still stays.
TEST_F(TemporaryExports, TheCleanUpReadsTheClipboardOnlyWhenSomethingIsOldEnoughToGo) {
    auto background = std::make_shared<ManualExecutor>(), main = std::make_shared<ManualExecutor>();
    const int readsBefore = board.reads;

    // Everything fresh: the folder is looked at in the background and that is all.
    app::EditorTemporaryExports::pruneLater(background, main, board);
    EXPECT_EQ(background->drain(), 1u);
    EXPECT_EQ(main->pending(), 0u);
    EXPECT_EQ(board.reads, readsBefore);

    ASSERT_NO_FATAL_FAILURE(age());
    app::EditorTemporaryExports::pruneLater(background, main, board);
    EXPECT_TRUE(fileExists(loose->path()));  // nothing on the calling thread
    EXPECT_EQ(board.reads, readsBefore);
    EXPECT_EQ(background->drain(), 1u);
    EXPECT_EQ(board.reads, readsBefore);  // the clipboard is the main thread's
    EXPECT_EQ(main->drain(), 1u);
    EXPECT_GT(board.reads, readsBefore);
    EXPECT_TRUE(fileExists(loose->path()));  // the removal is the background's
    EXPECT_EQ(background->drain(), 1u);
    EXPECT_TRUE(fileExists(held->path()));
    EXPECT_FALSE(fileExists(loose->path()));
}

// ---- the canvas's item pictures -------------------------------------------------------------

namespace {

std::vector<Annotation> mixedItems() {
    std::vector<Annotation> items;
    Annotation a = arrow({30, 40}, {200, 150}, 5, ArrowStyle::outlined);
    items.push_back(a);
    a = arrow({220, 30}, {380, 60}, 3);
    a.control = Point{300, 150};
    items.push_back(a);
    Annotation t = boxItem(AnnotationKind::text, Rect(40.3, 120.7, 140, 60));
    t.style.textStyle = TextBoxStyle::label;
    t.text = "라벨 label";
    items.push_back(t);
    Annotation c = boxItem(AnnotationKind::counter, Rect(250.25, 100.5, 40, 40));
    c.number = 3;
    c.points = {{330, 20}};
    items.push_back(c);
    Annotation s = boxItem(AnnotationKind::stamp, Rect(320, 120, 60, 60));
    s.stampKind = StampKind::symbol;
    s.text = "heart.fill";
    s.rotation = 20;
    items.push_back(s);
    return items;
}

// The document's content painted onto a white bitmap through a y-up view at `zoom`, moved by
// (dx, dy) device pixels.
QImage canvas(const AnnotationDocument& doc, bool preview, double zoom, double dx = 0, double dy = 0,
              double ratio = 1) {
    static BlurPreviewCache blurs;
    // A margin of 20 document points around the picture.
    const double m = 20 * zoom;
    QImage target(int((doc.imageSize.width * zoom + 2 * m) * ratio),
                  int((doc.imageSize.height * zoom + 2 * m) * ratio), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::white);
    QPainter painter(&target);
    painter.setTransform(QTransform(zoom, 0, 0, -zoom, m + dx, m + dy + doc.imageSize.height * zoom));
    const R::Mode mode = preview ? R::Mode::preview(blurs, 7) : R::Mode::exporting();
    R::drawContent(painter, doc, white(int(doc.imageSize.width), int(doc.imageSize.height)), doc.imageRect(),
                   mode);
    return target;
}

int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 ||
                 std::abs(qBlue(p) - qBlue(q)) > 1;
        }
    return n;
}

}  // namespace

TEST(CanvasPictures, RedrawsFromPicturesShowWhatDrawingShowsAtEveryZoomAndPan) {
    AnnotationDocument doc(400, 200, 1);
    doc.annotations = mixedItems();
    AnnotationPictures::clear();
    for (double zoom : {1.0, 1.5, 0.75})
        for (double pan : {0.0, 3.0, 0.5}) {
            const QImage direct = canvas(doc, false, zoom, pan, pan);
            // Drawn, then made into pictures, then copied from them.
            for (int frame = 0; frame < 3; ++frame)
                EXPECT_EQ(differingPixels(canvas(doc, true, zoom, pan, pan), direct), 0)
                    << "zoom " << zoom << " pan " << pan << " frame " << frame;
        }
}

TEST(CanvasPictures, AnEditedItemIsDrawnAnewAndAHighlighterIsNeverKept) {
    AnnotationDocument doc(400, 200, 1);
    doc.annotations = mixedItems();
    AnnotationPictures::clear();
    canvas(doc, true, 1);
    canvas(doc, true, 1);  // the pictures exist now
    doc.annotations[2].text = "바뀐 글";
    doc.annotations[3].number = 42;
    doc.annotations[0].style.color = RGBA(0, 0.5, 0, 1);
    Annotation h;
    h.kind = AnnotationKind::highlighter;
    h.points = {{20, 100}, {380, 100}};
    h.style.width = 30;
    h.style.color = RGBA::yellow;
    doc.annotations.push_back(h);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(differingPixels(canvas(doc, true, 1), canvas(doc, false, 1)), 0);
}

// A canvas full of overlapping items: their pictures are copied together, in bands of rows over
// several threads, and a highlighter between them (drawn directly, multiplying what lies below)
// still sees exactly the items before it and lies under the items after it.
TEST(CanvasPictures, ManyOverlappingPicturesCopiedTogetherKeepTheirOrder) {
    AnnotationDocument doc(1400, 900, 1);
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 4; ++column)
            for (Annotation a : mixedItems()) {
                const double dx = column * 250 + row * 17, dy = row * 150;
                a.id = Uuid::random();
                a.rect = a.rect.offsetBy(dx, dy);
                for (Point& p : a.points) p = Point{p.x + dx, p.y + dy};
                if (a.control) a.control = Point{a.control->x + dx, a.control->y + dy};
                doc.annotations.push_back(a);
            }
    Annotation h;
    h.kind = AnnotationKind::highlighter;
    h.points = {{20, 300}, {1380, 300}};
    h.style.width = 60;
    h.style.color = RGBA::yellow;
    doc.annotations.insert(doc.annotations.begin() + 50, h);
    AnnotationPictures::clear();
    const QImage direct = canvas(doc, false, 1);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(differingPixels(canvas(doc, true, 1), direct), 0) << "frame " << frame;
}

// ---- the bundled symbols --------------------------------------------------------------------

TEST(BundledSymbols, EveryStampSymbolAndToolIconShipsAndIsDrawnInTheAskedColour) {
    const char* names[] = {
        // the stamp picker's symbols
        "hand.thumbsup.fill", "hand.thumbsdown.fill", "heart.fill", "star.fill", "checkmark.circle.fill",
        "xmark.circle.fill", "exclamationmark.triangle.fill", "questionmark.circle.fill", "flag.fill",
        "lightbulb.fill", "pin.fill", "bolt.fill", "eye.fill", "lock.fill", "bell.fill", "sparkles",
        // the editor's fourteen tools
        "cursorarrow", "crop", "rectangle", "rectangle.fill", "circle", "line.diagonal", "arrow.up.right",
        "textformat", "highlighter", "pencil.tip", "square.grid.3x3.fill", "light.max", "1.circle", "seal"};
    for (const char* name : names) {
        ASSERT_TRUE(D::hasSymbol(name)) << name;
        const QImage image = app::SymbolIcons::pixmap(name, 24, QColor(0, 128, 255), 2).toImage();
        int painted = 0, wrong = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() < 250) continue;
                ++painted;
                wrong += c.red() > 8 || std::abs(c.green() - 128) > 8 || c.blue() < 247;
            }
        // Even the thinnest (a diagonal line) inks a twentieth of the square, all in the colour asked for.
        EXPECT_GT(painted, 48 * 48 / 20) << name;
        EXPECT_EQ(wrong, 0) << name;
    }
}

TEST(CanvasPictures, AHighDensityScreenShowsTheSamePixelsAsTheSameZoomOnAPlainOne) {
    AnnotationDocument doc(400, 200, 1);
    doc.annotations = mixedItems();
    Annotation emoji = boxItem(AnnotationKind::stamp, Rect(150, 20, 50, 50));
    emoji.stampKind = StampKind::emoji;
    emoji.text = "🎉";
    doc.annotations.push_back(emoji);
    AnnotationPictures::clear();
    const QImage plain = canvas(doc, false, 2);
    for (int frame = 0; frame < 3; ++frame) {
        const QImage dense = canvas(doc, true, 1, 0, 0, 2);
        ASSERT_EQ(dense.size(), plain.size());
        EXPECT_LT(differingPixels(dense, plain), plain.width() * plain.height() / 500) << "frame " << frame;
    }
}
