#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"

using namespace capture;
namespace R = capture::EditorRenderer;

namespace {

Image flat(int w, int h, PixelBGRA p) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b));
}

// Left half red, right half blue; top row green so the orientation shows.
Image marked(int w, int h) {
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, y == 0 ? PixelBGRA{0, 255, 0, 255}
                                    : (x < w / 2 ? PixelBGRA{0, 0, 255, 255} : PixelBGRA{255, 0, 0, 255}));
    return Image(std::move(b));
}

Backdrop plainBackdrop(BackdropKind kind) {
    Backdrop b;
    b.kind = kind;
    b.shadow = 0;
    b.cornerRadius = 0;
    b.borderOpacity = 0;
    b.padding = 20;
    b.color = RGBA(0, 1, 0, 1);
    return b;
}

Annotation spotlight(Rect r) {
    Annotation a;
    a.kind = AnnotationKind::spotlight;
    a.rect = r;
    return a;
}

Annotation blur(Rect r, BlurStyle style, RGBA color = RGBA::red) {
    Annotation a;
    a.kind = AnnotationKind::blur;
    a.rect = r;
    a.style.blurStyle = style;
    a.style.color = color;
    return a;
}

bool near(PixelBGRA p, PixelBGRA q, int tolerance = 2) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance &&
           std::abs(p.a - q.a) <= tolerance;
}

}  // namespace

TEST(Flattening, WithoutCropOrBackdropItIsTheImageAtItsPixelSize) {
    const Image base = marked(60, 40);
    AnnotationDocument doc(60, 40, 2);
    Annotation outside;
    outside.kind = AnnotationKind::rectangle;
    outside.rect = Rect(-50, -50, 20, 20);  // reaches outside the image: the canvas does not grow
    doc.annotations.push_back(outside);
    const Image out = R::exportImage(doc, base, std::nullopt, false);
    ASSERT_EQ(out.width(), 60);
    ASSERT_EQ(out.height(), 40);
    EXPECT_EQ(out.scale(), 2);
    for (auto [x, y] : {std::pair{0, 0}, {59, 0}, {5, 20}, {45, 39}}) EXPECT_EQ(out.pixel(x, y), base.pixel(x, y));
}

TEST(Flattening, SizeLimits) {
    // No picture pixels are needed to show the limits: the flattened bitmap is what counts.
    EXPECT_TRUE(R::exportImage(AnnotationDocument(32768, 4883, 1), Image(), Image(), false).isNull());
    EXPECT_TRUE(R::exportImage(AnnotationDocument(12650, 12650, 1), Image(), Image(), false).isNull());
    EXPECT_TRUE(R::exportImage(AnnotationDocument(32769, 1, 1), Image(), Image(), false).isNull());
    const Image ok = R::exportImage(AnnotationDocument(32768, 4882, 1), Image(), Image(), false);
    EXPECT_EQ(ok.width(), 32768);
    EXPECT_EQ(ok.height(), 4882);
}

TEST(Flattening, InsetBandShowsTheEdgeColour) {
    const Image base = flat(40, 40, PixelBGRA{200, 100, 50, 255});
    AnnotationDocument doc(40, 40, 1);
    doc.backdrop = plainBackdrop(BackdropKind::solid);
    doc.backdrop.inset = 8;
    const Image out = R::exportImage(doc, base, std::nullopt, false);
    ASSERT_EQ(out.width(), 40 + 2 * 28);
    EXPECT_EQ(out.pixel(5, 5), (PixelBGRA{0, 255, 0, 255}));              // padding: the solid colour
    EXPECT_TRUE(near(out.pixel(24, 48), PixelBGRA{200, 100, 50, 255}));  // the band: the edge colour
    EXPECT_EQ(out.pixel(48, 48), (PixelBGRA{200, 100, 50, 255}));
    doc.backdrop.inset = 0;
    const Image none = R::exportImage(doc, base, std::nullopt, false);
    EXPECT_EQ(none.width(), 80);
    EXPECT_EQ(none.pixel(19, 40), (PixelBGRA{0, 255, 0, 255}));
}

TEST(Flattening, GradientIndexIsClampedAndRunsTopLeftToBottomRight) {
    const Image base = flat(10, 10, PixelBGRA{0, 0, 0, 255});
    AnnotationDocument doc(10, 10, 1);
    doc.backdrop = plainBackdrop(BackdropKind::gradient);
    doc.backdrop.padding = 100;
    auto corner = [&](int64_t index) {
        doc.backdrop.gradient = index;
        return R::exportImage(doc, base, std::nullopt, false).pixel(0, 0);
    };
    auto expected = [](const RGBA& c) {
        return PixelBGRA{uint8_t(std::lround(c.b * 255)), uint8_t(std::lround(c.g * 255)),
                         uint8_t(std::lround(c.r * 255)), 255};
    };
    EXPECT_TRUE(near(corner(99), expected(backdropGradient(15).start), 3));
    EXPECT_TRUE(near(corner(-3), expected(backdropGradient(0).start), 3));
    // The bottom-right corner is the gradient's end.
    doc.backdrop.gradient = 0;
    const Image out = R::exportImage(doc, base, std::nullopt, false);
    EXPECT_TRUE(near(out.pixel(209, 209), expected(backdropGradient(0).end), 3));
}

TEST(Flattening, ShadowFallsBelowAndCornersAreRounded) {
    const Image base = flat(100, 60, PixelBGRA{255, 255, 255, 255});
    AnnotationDocument doc(100, 60, 1);
    doc.backdrop = plainBackdrop(BackdropKind::solid);
    doc.backdrop.padding = 40;
    doc.backdrop.color = RGBA(0.5, 0.5, 0.5, 1);
    doc.backdrop.shadow = 1;
    doc.backdrop.cornerRadius = 12;
    const Image out = R::exportImage(doc, base, std::nullopt, false);
    ASSERT_EQ(out.width(), 180);
    const uint8_t bg = out.pixel(2, 2).r;
    EXPECT_NEAR(bg, 128, 1);
    EXPECT_LT(out.pixel(90, 104).r, bg - 20);  // just below the frame, in the shadow
    EXPECT_GT(out.pixel(90, 36).r, out.pixel(90, 104).r + 10);  // above it the shadow is weaker
    EXPECT_EQ(out.pixel(90, 70).r, 255);                        // the content itself
    EXPECT_LT(out.pixel(40, 40).r, 200);                        // the rounded corner shows the backdrop
    EXPECT_EQ(out.pixel(52, 52).r, 255);
}

TEST(Spotlights, DimIsLimitedAndOnlyDrawnWithASpotlight) {
    const Image base = flat(40, 40, PixelBGRA{255, 255, 255, 255});
    AnnotationDocument doc(40, 40, 1);
    EXPECT_EQ(R::exportImage(doc, base, std::nullopt, false).pixel(2, 2).r, 255);
    doc.annotations.push_back(spotlight(Rect(20, 20, 16, 16)));
    for (auto [dim, alpha] : {std::pair{0.0, 0.1}, {1.0, 0.9}, {0.5, 0.5}}) {
        doc.spotlightDim = dim;
        const Image out = R::exportImage(doc, base, std::nullopt, false);
        EXPECT_NEAR(out.pixel(2, 38).r, 255 * (1 - alpha), 1.5) << dim;
        EXPECT_EQ(out.pixel(28, 12).r, 255) << dim;  // inside the spotlight (y up: rows 4…19)
    }
}

TEST(Spotlights, HiddenItemsAreLeftOutButTheDraftIsDrawn) {
    const Image base = flat(40, 40, PixelBGRA{255, 255, 255, 255});
    AnnotationDocument doc(40, 40, 1);
    const Annotation s = spotlight(Rect(0, 0, 10, 10));
    doc.annotations.push_back(s);
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    auto render = [&](const Annotation* draft, std::unordered_set<Uuid> hidden) {
        target.fill(Qt::transparent);
        QPainter p(&target);
        p.setTransform(QTransform(1, 0, 0, -1, 0, 40));
        R::drawContent(p, doc, base, doc.imageRect(), R::Mode::exporting(), draft, hidden);
        return qRed(target.pixel(20, 20));
    };
    EXPECT_LT(render(nullptr, {}), 255);
    EXPECT_EQ(render(nullptr, {s.id}), 255);
    const Annotation draft = spotlight(Rect(15, 15, 10, 10));
    EXPECT_EQ(render(&draft, {s.id, draft.id}), 255);  // the draft itself is not hidden
}

TEST(BlurDrawing, BlackoutIgnoresAlphaAndRegionsStayInsideThePictureAndCrop) {
    const Image base = flat(40, 40, PixelBGRA{255, 255, 255, 255});
    AnnotationDocument doc(40, 40, 1);
    doc.annotations.push_back(blur(Rect(0, 0, 10, 10), BlurStyle::blackout, RGBA(0, 0, 1, 0.2)));
    const Image out = R::exportImage(doc, base, std::nullopt, false);
    ASSERT_EQ(out.width(), 40);
    EXPECT_EQ(out.pixel(5, 35), (PixelBGRA{255, 0, 0, 255}));

    // A region entirely outside the crop draws nothing; the picture itself is cut to the crop.
    AnnotationDocument cropped(40, 40, 1);
    cropped.crop = Rect(0, 0, 30, 30);
    cropped.annotations.push_back(blur(Rect(32, 32, 8, 8), BlurStyle::pixelate));
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter p(&target);
    p.setTransform(QTransform(1, 0, 0, -1, 0, 40));
    R::drawContent(p, cropped, base, cropped.imageRect(), R::Mode::exporting());
    p.end();
    EXPECT_EQ(qAlpha(target.pixel(36, 4)), 0);
    EXPECT_EQ(qRed(target.pixel(10, 20)), 255);
}

TEST(BlurDrawing, PreviewShowsThePlaceholderUntilTheTileLands) {
    ImageBuffer b(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) b.setPixel(x, y, (x / 4 + y / 4) % 2 ? PixelBGRA{0, 0, 0, 255} : PixelBGRA{255, 255, 255, 255});
    const Image base(std::move(b));
    AnnotationDocument doc(64, 64, 1);
    doc.annotations.push_back(blur(Rect(0, 0, 64, 64), BlurStyle::gaussian));
    auto main = std::make_shared<ManualExecutor>();
    BlurPreviewCache cache(main);
    int redraws = 0;
    cache.setChanged([&] { ++redraws; });
    QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
    auto render = [&] {
        target.fill(Qt::transparent);
        QPainter p(&target);
        p.setTransform(QTransform(1, 0, 0, -1, 0, 64));
        R::drawContent(p, doc, base, doc.imageRect(), R::Mode::preview(cache, 7));
    };
    render();
    const QRgb placeholder = target.pixel(33, 30);
    EXPECT_EQ(qRed(placeholder), qBlue(placeholder));
    EXPECT_GE(qRed(placeholder), 155);
    EXPECT_LE(qRed(placeholder), 186);
    cache.waitForQueue();
    main->drain();
    EXPECT_EQ(redraws, 1);
    render();
    // The checkerboard is blurred to an even grey.
    EXPECT_NEAR(qRed(target.pixel(30, 30)), 128, 12);
    // The same region flattened: the tile is computed at once.
    const Image out = R::exportImage(doc, base, std::nullopt, false);
    EXPECT_NEAR(out.pixel(30, 30).r, 128, 12);
}

TEST(Backdrops, WallpaperFallsBackToTheFirstGradientAndAMissingPictureToTheColour) {
    const Image base = flat(10, 10, PixelBGRA{0, 0, 0, 255});
    AnnotationDocument doc(10, 10, 1);
    doc.backdrop = plainBackdrop(BackdropKind::image);
    doc.backdrop.imageAsset = "no-such-picture";
    EXPECT_EQ(R::exportImage(doc, base, std::nullopt, false).pixel(1, 1), (PixelBGRA{0, 255, 0, 255}));
    EditorAssets::shared().setImage("backdrop-test", flat(4, 4, PixelBGRA{10, 20, 30, 255}));
    doc.backdrop.imageAsset = "backdrop-test";
    EXPECT_TRUE(near(R::exportImage(doc, base, std::nullopt, false).pixel(1, 1), PixelBGRA{10, 20, 30, 255}));

    doc.backdrop.kind = BackdropKind::wallpaper;
    Backdrop gradient = doc.backdrop;
    gradient.kind = BackdropKind::gradient;
    gradient.gradient = 0;
    AnnotationDocument g = doc;
    g.backdrop = gradient;
    if (EditorAssets::shared().wallpaperImage().isNull()) {
        EXPECT_EQ(R::exportImage(doc, base, std::nullopt, false).pixel(3, 3),
                  R::exportImage(g, base, std::nullopt, false).pixel(3, 3));
    }
}

TEST(Backdrops, AWallpaperFlattenedBeforeAnyEditorLoadsTheWallpaperFirst) {
    // A default preset applies to a new capture before any editor has looked the wallpaper up.
    EditorAssets::shared().setWallpaperLocator([] { return std::optional<Url>(Url::fileURL("/desktop.png")); });
    EditorAssets::shared().setImageReader([](const Url&) { return flat(30, 20, PixelBGRA{40, 80, 120, 255}); });
    const Image base = flat(10, 10, PixelBGRA{0, 0, 0, 255});
    AnnotationDocument doc(10, 10, 1);
    doc.backdrop = plainBackdrop(BackdropKind::wallpaper);
    EXPECT_TRUE(near(R::exportImage(doc, base, std::nullopt, false).pixel(2, 2), PixelBGRA{40, 80, 120, 255}));
}

// A frame large enough to be composited in several bands of rows: the picture lands unchanged,
// the shadow is the same on both sides and comes through only where the picture lets it.
TEST(Flattening, LargeFrameKeepsItsPixelsAndCastsAnEvenShadow) {
    const int w = 1400, h = 1000, pad = 60;
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, PixelBGRA{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255});
    const Image base(std::move(b));
    AnnotationDocument doc(w, h, 1);
    doc.backdrop = plainBackdrop(BackdropKind::solid);
    doc.backdrop.padding = pad;
    doc.backdrop.color = RGBA(0.5, 0.5, 0.5, 1);
    doc.backdrop.shadow = 1;
    const Image out = R::exportImage(doc, base, std::nullopt, false);
    ASSERT_EQ(out.width(), w + 2 * pad);
    ASSERT_EQ(out.height(), h + 2 * pad);
    int changed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) changed += !near(out.pixel(pad + x, pad + y), base.pixel(x, y), 0);
    EXPECT_EQ(changed, 0);
    for (int y : {pad + 5, pad + h / 2, pad + h - 5}) {
        SCOPED_TRACE(y);
        for (int d : {1, 10, 30}) EXPECT_TRUE(near(out.pixel(pad - d, y), out.pixel(pad + w - 1 + d, y), 1));
        EXPECT_LT(out.pixel(pad - 3, y).r, 120);
    }
    EXPECT_LT(out.pixel(pad + w / 2, pad + h + 10).r, out.pixel(pad + w / 2, pad - 10).r);

    // Half-transparent white: the shadow under the frame shows through it.
    const Image veil = flat(w, h, PixelBGRA{128, 128, 128, 128});
    const Image shaded = R::exportImage(doc, veil, std::nullopt, false);
    doc.backdrop.shadow = 0;
    const Image unshaded = R::exportImage(doc, veil, std::nullopt, false);
    const PixelBGRA lit = unshaded.pixel(pad + w / 2, pad + h / 2), dark = shaded.pixel(pad + w / 2, pad + h / 2);
    EXPECT_EQ(lit.a, 255);
    EXPECT_NEAR(lit.r, 128 + 64, 2);
    // Deep inside, the shadow is the frame's alpha (0.5) at the shadow's own (0.55): the grey under
    // the veil keeps 1 − 0.275 of itself, 128 + 0.5 × 128 × 0.725.
    EXPECT_NEAR(dark.r, 174, 2);
    EXPECT_EQ(dark.a, 255);
}
