#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "CaptureCore/Capture/WindowBackdropRenderer.h"
#include "CaptureCore/Editor/Imaging/BackdropGradients.h"

using namespace capture;

// Records the largest single allocation while armed, to prove that a refused canvas is refused
// before its pixels are asked for.
namespace {
std::atomic<bool> gTracking{false};
std::atomic<size_t> gLargest{0};
}  // namespace

// GCC cannot tell that these replace the global pair and warns about malloc/free behind new/delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (gTracking.load(std::memory_order_relaxed)) {
        size_t seen = gLargest.load(std::memory_order_relaxed);
        while (n > seen && !gLargest.compare_exchange_weak(seen, n)) {
        }
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// Every pixel different, so a moved, scaled or blended window pixel cannot pass unnoticed.
Image patternWindow(int w, int h, double scale = 2) {
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y,
                       PixelBGRA{uint8_t(x & 255), uint8_t(y & 255), uint8_t((x * 7 + y * 3) & 255), 255});
    return Image(std::move(b), ColorSpace::sRGB(), scale);
}

Image uniformWindow(int w, int h, PixelBGRA p) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b));
}

WindowBackdrop backdrop(WindowBackdrop::Style style) {
    WindowBackdrop b;
    b.style = style;
    return b;
}

PixelBGRA bytes(const RGBA& c) {
    auto q = [](double v) { return uint8_t(std::lround(v * 255)); };
    return PixelBGRA{q(c.b), q(c.g), q(c.r), 255};
}

void expectNear(PixelBGRA actual, PixelBGRA expected, int tolerance) {
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

// The solid backdrop (232, 100, 119), at most darkened a little by the black shadow, which scales
// every channel alike.
void expectShadedBackdrop(PixelBGRA p) {
    EXPECT_EQ(p.a, 255);
    EXPECT_LE(p.b, 232);
    EXPECT_GT(p.b, 232 * 0.8);
    EXPECT_NEAR(p.g / 100.0, p.b / 232.0, 0.02);
    EXPECT_NEAR(p.r / 119.0, p.b / 232.0, 0.02);
}

// How much the shadow took off the solid backdrop's blue (232) at a pixel, 0...1.
double darkening(const Image& out, int x, int y) {
    return 1.0 - out.pixel(x, y).b / 232.0;
}

}  // namespace

TEST(WindowBackdropRenderer, SolidAtDoubleScale) {
    const Image window = patternWindow(400, 300);
    const Image out = WindowBackdropRenderer::apply(window, 2, backdrop(WindowBackdrop::Style::solid));
    ASSERT_EQ(out.width(), 592);  // 96 pixels of padding per side
    ASSERT_EQ(out.height(), 492);
    EXPECT_EQ(out.scale(), 2);
    EXPECT_EQ(out.colorSpace(), ColorSpace::sRGB());
    EXPECT_FALSE(out.sharesStorageWith(window));

    const PixelBGRA solid{232, 100, 119, 255};  // 0.91, 0.392, 0.467
    for (auto [x, y] : {std::pair{0, 0}, {591, 0}, {0, 491}, {591, 491}}) EXPECT_EQ(out.pixel(x, y), solid);

    // The window is drawn once, unscaled, outside its 20-pixel corners.
    int changed = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool corner = (x < 20 || x >= 380) && (y < 20 || y >= 280);
            if (!corner && out.pixel(96 + x, 96 + y) != window.pixel(x, y)) ++changed;
        }
    EXPECT_EQ(changed, 0);
    // The very corner pixel of the window lies outside the rounding and shows the backdrop.
    expectShadedBackdrop(out.pixel(96, 96));
    EXPECT_TRUE(out.isOpaque());
}

TEST(WindowBackdropRenderer, ShadowFallsSixteenPixelsDownWithTheBlurOfTheSettings) {
    const Image out =
        WindowBackdropRenderer::apply(patternWindow(400, 300), 2, backdrop(WindowBackdrop::Style::solid));
    // Beside the window the shadow is darkest level with the window's centre moved 16 down (246 + 16).
    int darkestRow = 0;
    double darkest = -1;
    for (int y = 0; y < 492; ++y)
        if (darkening(out, 80, y) > darkest + 1e-12) {
            darkest = darkening(out, 80, y);
            darkestRow = y;
        }
    // A flat stretch of equal values: the darkest row found first lies at or above the centre.
    int lastDarkest = darkestRow;
    while (lastDarkest + 1 < 492 && darkening(out, 80, lastDarkest + 1) == darkest) ++lastDarkest;
    EXPECT_NEAR((darkestRow + lastDarkest) / 2.0, 262, 2);

    // Below the window it is darker than at the same distance above it.
    EXPECT_GT(darkening(out, 296, 396 + 20), 3 * darkening(out, 296, 95 - 20));
    EXPECT_GT(darkening(out, 296, 95 - 20), 0);

    // Across the left edge the profile is a Gaussian of sigma 28 (blur 56): one sigma out it has
    // fallen to about a third of its value at the edge; far out it is gone.
    const double edge = darkening(out, 95, 262), oneSigma = darkening(out, 96 - 28, 262);
    EXPECT_NEAR(edge, 0.32 * 0.5, 0.02);
    EXPECT_NEAR(oneSigma / edge, 0.32, 0.06);
    EXPECT_EQ(out.pixel(0, 262), (PixelBGRA{232, 100, 119, 255}));
}

TEST(WindowBackdropRenderer, CornersAreRoundedWithAntialiasing) {
    // White window on black: the shadow cannot show, so each pixel is the window's coverage.
    WindowBackdrop settings = backdrop(WindowBackdrop::Style::solid);
    settings.red = settings.green = settings.blue = 0;
    settings.padding = 0;
    settings.cornerRadius = 10;
    const Image out =
        WindowBackdropRenderer::apply(uniformWindow(100, 80, {255, 255, 255, 255}), 2, settings);
    ASSERT_EQ(out.width(), 100);
    ASSERT_EQ(out.height(), 80);

    // Area of each pixel of the top-left 20-pixel corner inside the arc, by 16x16 sampling.
    const double r = 20;
    int partial = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 16; ++sy)
                for (int sx = 0; sx < 16; ++sx) {
                    const double px = x + (sx + 0.5) / 16, py = y + (sy + 0.5) / 16;
                    if ((px - r) * (px - r) + (py - r) * (py - r) <= r * r || px >= r || py >= r) ++inside;
                }
            const double area = inside / 256.0;
            const int value = out.pixel(x, y).r;
            EXPECT_NEAR(value / 255.0, area, 0.08) << x << "," << y;
            if (value > 10 && value < 245) ++partial;
            // All four corners are alike.
            EXPECT_EQ(out.pixel(99 - x, y), out.pixel(x, y));
            EXPECT_EQ(out.pixel(x, 79 - y), out.pixel(x, y));
        }
    EXPECT_GE(partial, 20);  // a smooth arc, not a staircase
    EXPECT_EQ(out.pixel(50, 0).r, 255);
    EXPECT_EQ(out.pixel(0, 40).r, 255);
}

TEST(WindowBackdropRenderer, RadiusIsCappedAtHalfTheShorterSide) {
    WindowBackdrop settings = backdrop(WindowBackdrop::Style::solid);
    settings.red = settings.green = settings.blue = 0;
    settings.padding = 0;
    const Image window = uniformWindow(40, 20, {255, 255, 255, 255});
    settings.cornerRadius = 1000;
    const Image capsule = WindowBackdropRenderer::apply(window, 1, settings);
    settings.cornerRadius = 10;
    const Image half = WindowBackdropRenderer::apply(window, 1, settings);
    ASSERT_EQ(capsule.width(), 40);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(capsule.pixel(x, y), half.pixel(x, y)) << x << "," << y;
    EXPECT_GT(capsule.pixel(0, 10).r, 240);  // the round end reaches the middle of the left side
    EXPECT_EQ(capsule.pixel(0, 3).r, 0);
    EXPECT_EQ(capsule.pixel(20, 0).r, 255);  // the straight top between the ends
}

TEST(WindowBackdropRenderer, ZeroPaddingKeepsTheSizeAndShowsTheBackdropOnlyInTheCorners) {
    WindowBackdrop settings = backdrop(WindowBackdrop::Style::solid);
    settings.padding = 0;
    const Image window = patternWindow(120, 90);
    const Image out = WindowBackdropRenderer::apply(window, 2, settings);
    ASSERT_EQ(out.width(), 120);
    ASSERT_EQ(out.height(), 90);
    EXPECT_EQ(out.pixel(60, 45), window.pixel(60, 45));
    EXPECT_EQ(out.pixel(60, 0), window.pixel(60, 0));
    expectShadedBackdrop(out.pixel(0, 0));
    expectShadedBackdrop(out.pixel(119, 89));
}

TEST(WindowBackdropRenderer, GradientIndexIsLimitedToTheTable) {
    // A transparent window casts no shadow, so the canvas is the bare gradient.
    const Image window = uniformWindow(10, 10, {0, 0, 0, 0});
    struct Case {
        int64_t index;
        size_t entry;
    } cases[] = {{0, 0}, {5, 5}, {15, 15}, {16, 15}, {99, 15}, {-3, 0}, {INT64_MIN, 0}, {INT64_MAX, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        WindowBackdrop settings = backdrop(WindowBackdrop::Style::gradient);
        settings.gradientIndex = c.index;
        const Image out = WindowBackdropRenderer::apply(window, 1, settings);
        ASSERT_EQ(out.width(), 106);
        const BackdropGradient& g = backdropGradients[c.entry];
        // Top-left corner the start colour, bottom-right the end, the middle half-way.
        expectNear(out.pixel(0, 0), bytes(g.start), 1);
        expectNear(out.pixel(105, 105), bytes(g.end), 1);
        const RGBA mid((g.start.r + g.end.r) / 2, (g.start.g + g.end.g) / 2, (g.start.b + g.end.b) / 2, 1);
        expectNear(out.pixel(52, 52), bytes(mid), 1);
        // The gradient runs along the diagonal: the other two corners are alike.
        expectNear(out.pixel(105, 0), out.pixel(0, 105), 1);
    }
}

TEST(WindowBackdropRenderer, WallpaperCoversTheCanvasCentredOrFallsBackToTheFirstGradient) {
    const Image window = uniformWindow(2, 22, {0, 0, 0, 0});
    WindowBackdrop settings = backdrop(WindowBackdrop::Style::wallpaper);
    settings.padding = 9;  // canvas 20 x 40

    // No wallpaper kept yet: exactly the first gradient.
    WindowBackdrop lavender = backdrop(WindowBackdrop::Style::gradient);
    lavender.padding = 9;
    const Image fallback = WindowBackdropRenderer::apply(window, 1, settings);
    const Image gradient = WindowBackdropRenderer::apply(window, 1, lavender);
    ASSERT_EQ(fallback.width(), 20);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(fallback.pixel(x, y), gradient.pixel(x, y));

    // A 200 x 80 wallpaper (red = column, green = row) on the tall canvas is halved to the canvas
    // height, 100 x 40, and 40 canvas pixels are cut off on each side.
    ImageBuffer wp(200, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x) wp.setPixel(x, y, PixelBGRA{0, uint8_t(y), uint8_t(x), 255});
    const Image out = WindowBackdropRenderer::apply(window, 1, settings, Image(std::move(wp)));
    ASSERT_EQ(out.height(), 40);
    for (int x = 0; x < 20; ++x) EXPECT_NEAR(out.pixel(x, 20).r, 80.5 + 2 * x, 1) << x;
    EXPECT_NEAR(out.pixel(0, 20).r + out.pixel(19, 20).r, 199, 1);  // cut equally left and right
    for (int y = 1; y < 39; ++y) EXPECT_NEAR(out.pixel(10, y).g, 0.5 + 2 * y, 1) << y;
    EXPECT_LE(out.pixel(10, 0).g, 2);  // nothing cut at the top or the bottom
    EXPECT_GE(out.pixel(10, 39).g, 77);
    EXPECT_TRUE(out.isOpaque());
}

TEST(WindowBackdropRenderer, TransparentStyleReturnsTheSameImage) {
    const Image window = patternWindow(30, 20);
    WindowBackdrop settings;
    settings.padding = 1e300;
    settings.gradientIndex = -7;
    settings.cornerRadius = NAN;
    const Image out = WindowBackdropRenderer::apply(window, 2, settings);
    EXPECT_TRUE(out.sharesStorageWith(window));
    EXPECT_EQ(out.width(), 30);
    EXPECT_EQ(out.height(), 20);
}

TEST(WindowBackdropRenderer, ImpossibleCanvasIsRefusedBeforeAllocating) {
    const Image window = patternWindow(100, 100, 1);
    struct Case {
        const char* name;
        double padding;
        double scale;
    } cases[] = {
        {"a side over 16384 pixels", 8143, 1},
        {"a side at the limit but over 256 MP", 4071, 2},  // 100 + 2 * 8142 = 16384 a side
        {"past a 64-bit integer", 1e19, 1},
        {"not finite", 1e308, 10},
        {"not a number", 48, NAN},
        {"no pixels left", -50, 1},
        {"a negative size", -1e6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowBackdrop settings = backdrop(WindowBackdrop::Style::solid);
        settings.padding = c.padding;
        gLargest = 0;
        gTracking = true;
        const Image out = WindowBackdropRenderer::apply(window, c.scale, settings);
        gTracking = false;
        EXPECT_TRUE(out.sharesStorageWith(window));
        EXPECT_LT(gLargest.load(), size_t(1) << 20);
    }
    // Just inside the limits a canvas is made.
    WindowBackdrop settings = backdrop(WindowBackdrop::Style::solid);
    settings.padding = 100;
    EXPECT_EQ(WindowBackdropRenderer::apply(window, 1, settings).width(), 300);
}

TEST(WindowBackdropRenderer, TranslucentWindowShowsItsOwnShadowThrough) {
    // Half-transparent grey: the shadow is cast by the window's alpha (0.32 x 0.5 in the middle)
    // and shows beneath it, then the window is laid over the darkened backdrop.
    const Image window = uniformWindow(400, 300, {64, 64, 64, 128});
    const Image out = WindowBackdropRenderer::apply(window, 1, backdrop(WindowBackdrop::Style::solid));
    const PixelBGRA middle = out.pixel(48 + 200, 48 + 150);
    const double shaded = 232 * (1 - 0.32 * 128 / 255.0);
    EXPECT_NEAR(middle.b, 64 + shaded * 127 / 255.0, 2);
    EXPECT_EQ(middle.a, 255);
}
