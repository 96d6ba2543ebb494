#include <gtest/gtest.h>

#include <cmath>

#include "CaptureCore/Editor/Imaging/EditorFilters.h"
#include "CaptureCore/Shared/Imaging/ImageResampler.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

using namespace capture;
using namespace capture::EditorFilters;

namespace {

// A picture whose every pixel tells where it is: red = x, green = y (straight, opaque).
Image positional(int w, int h) {
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, PixelBGRA{0, uint8_t(y % 256), uint8_t(x % 256), 255});
    return Image(std::move(b));
}

Image flat(int w, int h, PixelBGRA p) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b));
}

// Colourful opaque noise with a transparent hole in the middle.
Image colourful(int w, int h) {
    ImageBuffer b(w, h);
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const bool hole = x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3;
            if (hole) continue;
            b.setPixel(x, y, PixelBGRA{uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24), 255});
        }
    return Image(std::move(b));
}

}  // namespace

TEST(EditorImages, RotatedAndFlippedMoveEveryPixelWhereItBelongs) {
    const Image p = positional(5, 3);
    const Image cw = rotated(p, true);
    ASSERT_EQ(cw.width(), 3);
    ASSERT_EQ(cw.height(), 5);
    // The old left column, read bottom-up, is the new top row.
    for (int x = 0; x < 3; ++x) EXPECT_EQ(cw.pixel(x, 0), p.pixel(0, 2 - x)) << x;
    const Image ccw = rotated(p, false);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(ccw.pixel(0, y), p.pixel(4 - y, 0)) << y;
    EXPECT_EQ(rotated(cw, false).copyPixels().pixel(4, 2), p.pixel(4, 2));

    const Image h = flipped(p, true), v = flipped(p, false);
    EXPECT_EQ(h.pixel(0, 1), p.pixel(4, 1));
    EXPECT_EQ(v.pixel(1, 0), p.pixel(1, 2));
}

TEST(EditorImages, SizeLimits) {
    EXPECT_TRUE(bitmapAllowed(32768, 4882));
    EXPECT_TRUE(bitmapAllowed(12649, 12649));
    EXPECT_FALSE(bitmapAllowed(32768, 4883));
    EXPECT_FALSE(bitmapAllowed(12650, 12650));
    EXPECT_FALSE(bitmapAllowed(32769, 1));
    EXPECT_FALSE(bitmapAllowed(0, 1));
    const Image wide = flat(32769, 1, PixelBGRA{1, 2, 3, 255});
    EXPECT_TRUE(rotated(wide, true).isNull());
    EXPECT_TRUE(flipped(wide, true).isNull());
    EXPECT_FALSE(rotated(flat(32768, 1, PixelBGRA{1, 2, 3, 255}), true).isNull());
}

TEST(EditorImages, DownscaledAndRgba) {
    const Image big = flat(6000, 4000, PixelBGRA{10, 20, 30, 255});
    const Image small = downscaled(big, 2560);
    EXPECT_EQ(small.width(), 2560);
    EXPECT_EQ(small.height(), 1706);
    EXPECT_EQ(small.pixel(100, 100), (PixelBGRA{10, 20, 30, 255}));
    EXPECT_TRUE(downscaled(big, 6000).sharesStorageWith(big));
    EXPECT_TRUE(downscaled(big, 9000).sharesStorageWith(big));

    ImageBuffer b(2, 2);
    b.setStraightRGBA(0, 0, 200, 100, 50, 128);  // top-left, half transparent
    const auto bytes = rgba(Image(std::move(b)), 0);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->width, 2);
    ASSERT_EQ(bytes->bytes.size(), 16u);
    EXPECT_EQ(bytes->bytes[0], premultiply(200, 128));  // red first, premultiplied, top row first
    EXPECT_EQ(bytes->bytes[1], premultiply(100, 128));
    EXPECT_EQ(bytes->bytes[3], 128);
    const auto thin = rgba(flat(1, 5000, PixelBGRA{0, 0, 0, 255}), 100);
    ASSERT_TRUE(thin);
    EXPECT_EQ(thin->width, 1);
    EXPECT_EQ(thin->height, 100);
}

TEST(Adjustments, NeutralReturnsTheSameImage) {
    const Image p = colourful(40, 30);
    EXPECT_TRUE(adjustedImage(p, ImageAdjustments()).sharesStorageWith(p));
    ImageAdjustments onlyIntensity;
    onlyIntensity.intensity = 0.5;  // not the identity, but changes no pixel
    const Image same = adjustedImage(p, onlyIntensity);
    EXPECT_FALSE(same.sharesStorageWith(p));
    EXPECT_EQ(same.pixel(3, 4), p.pixel(3, 4));
}

TEST(Adjustments, MonoAtHalfIntensityIsHalfWay) {
    ImageBuffer b(1, 1);
    b.setPixel(0, 0, PixelBGRA{20, 60, 240, 255});
    const Image p(std::move(b));
    ImageAdjustments full;
    full.preset = "mono";
    const PixelBGRA mono = adjustedImage(p, full).pixel(0, 0);
    EXPECT_EQ(mono.r, mono.g);
    EXPECT_EQ(mono.g, mono.b);
    full.intensity = 0.999;
    EXPECT_EQ(adjustedImage(p, full).pixel(0, 0), mono);
    ImageAdjustments half = full;
    half.intensity = 0.5;
    const PixelBGRA mid = adjustedImage(p, half).pixel(0, 0);
    EXPECT_NEAR(mid.r, (240 + mono.r) / 2.0, 1);
    EXPECT_NEAR(mid.g, (60 + mono.g) / 2.0, 1);
    EXPECT_NEAR(mid.b, (20 + mono.b) / 2.0, 1);
}

TEST(Adjustments, EveryPresetKeepsTransparencyAndChangesColour) {
    const Image p = colourful(48, 36);
    ASSERT_EQ(filterPresets().size(), 13u);
    EXPECT_EQ(filterPresets()[0], (FilterPreset{"", "원본"}));
    EXPECT_EQ(filterPresets()[6], (FilterPreset{"mono", "흑백"}));
    for (const auto& preset : filterPresets()) {
        ImageAdjustments a;
        a.preset = preset.id;
        a.sharpness = 0.5;  // the spatial step too must not leak into the hole
        const Image out = adjustedImage(p, a);
        ASSERT_EQ(out.width(), 48);
        EXPECT_EQ(out.pixel(24, 18), (PixelBGRA{0, 0, 0, 0})) << preset.id;
        if (preset.id.empty()) continue;
        a.sharpness = 0;
        const Image plain = adjustedImage(p, a);
        int changed = 0;
        for (int x = 0; x < 48; ++x) changed += !(plain.pixel(x, 2) == p.pixel(x, 2));
        EXPECT_GT(changed, 24) << preset.id;
    }
}

TEST(Adjustments, UnknownPresetStillAppliesExposureAndTemperatureWarms) {
    const Image p = flat(4, 4, PixelBGRA{100, 100, 100, 255});
    ImageAdjustments unknown;
    unknown.preset = "no-such-preset";
    EXPECT_EQ(adjustedImage(p, unknown).pixel(1, 1), p.pixel(1, 1));
    unknown.exposure = 1;
    EXPECT_GT(adjustedImage(p, unknown).pixel(1, 1).r, 120);

    ImageAdjustments warm;
    warm.temperature = 0.5;
    const PixelBGRA w = adjustedImage(p, warm).pixel(0, 0);
    EXPECT_GT(w.r, w.b);
    warm.temperature = -0.5;
    const PixelBGRA c = adjustedImage(p, warm).pixel(0, 0);
    EXPECT_LT(c.r, c.b);
}

TEST(EdgeColour, SamplesEdgesAboveAlphaOneFifth) {
    EXPECT_FALSE(averageEdgeColor(flat(10, 10, PixelBGRA{0, 0, 0, 0})));
    EXPECT_FALSE(averageEdgeColor(flat(10, 10, PixelBGRA{51, 51, 51, 51})));  // alpha exactly 0.2
    ImageBuffer b(48, 48);
    b.fill(PixelBGRA{0, 0, 255, 255});
    // Odd columns of the first row (but the corner) are blue: with 48 columns only even ones count.
    for (int x = 1; x < 47; x += 2) b.setPixel(x, 0, PixelBGRA{255, 0, 0, 255});
    const auto c = averageEdgeColor(Image(std::move(b)));
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->r, 1);
    EXPECT_DOUBLE_EQ(c->b, 0);
    EXPECT_EQ(c->a, 1);
}

TEST(BlurRegions, RegionAndRadiusFollowTheScale) {
    const Image p = flat(200, 100, PixelBGRA{1, 1, 1, 255});
    // Scale 2: strength 12 is 24 pixels; the region in points becomes whole pixels, y up.
    auto q = regionPixels(p, Size{100, 50}, Rect(10.25, 5, 20, 10), 12);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->radius, 24);
    EXPECT_EQ(q->x, 20);
    EXPECT_EQ(q->width, 41);
    EXPECT_EQ(q->y, 100 - 30);
    EXPECT_EQ(q->height, 20);
    EXPECT_EQ(regionPixels(p, Size{200, 100}, Rect(0, 0, 10, 10), 0.5)->radius, 2);
    // Partly outside: cut to the picture; entirely outside: nothing.
    q = regionPixels(p, Size{200, 100}, Rect(190, -20, 50, 40), 4);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->width, 10);
    EXPECT_EQ(q->height, 20);
    EXPECT_FALSE(regionPixels(p, Size{200, 100}, Rect(300, 0, 10, 10), 4));
    EXPECT_TRUE(blurRegion(p, Size{200, 100}, Rect(300, 0, 10, 10), BlurStyle::gaussian, 4).isNull());
    EXPECT_TRUE(blurRegion(p, Size{200, 100}, Rect(0, 0, 10, 10), BlurStyle::blackout, 4).isNull());
}

TEST(BlurRegions, PixelateCellsStartAtTheLowerLeftCorner) {
    const Image p = positional(100, 100);
    // Region x 10…40, y 10…40 up from the bottom = rows 60…89 from the top; cells of 10.
    const Image t = blurRegion(p, Size{100, 100}, Rect(10, 10, 30, 30), BlurStyle::pixelate, 10);
    ASSERT_EQ(t.width(), 30);
    ASSERT_EQ(t.height(), 30);
    // The bottom-left cell covers columns 10…19 and rows 80…89: its mean is x 14.5, y 84.5.
    const PixelBGRA corner = t.pixel(0, 29);
    EXPECT_NEAR(corner.r, 14.5, 0.6);
    EXPECT_NEAR(corner.g, 84.5, 0.6);
    EXPECT_EQ(t.pixel(9, 20), corner);
    EXPECT_NE(t.pixel(10, 29), corner);
    EXPECT_NE(t.pixel(0, 19), corner);
}

TEST(BlurRegions, GaussianAtTheEdgeHasNoDarkBorder) {
    const Image p = flat(120, 80, PixelBGRA{200, 200, 200, 255});
    const Image t = blurRegion(p, Size{120, 80}, Rect(0, 0, 40, 30), BlurStyle::gaussian, 20);
    ASSERT_FALSE(t.isNull());
    for (auto [x, y] : {std::pair{0, 0}, {0, 29}, {39, 29}, {20, 15}})
        EXPECT_EQ(t.pixel(x, y), (PixelBGRA{200, 200, 200, 255})) << x << "," << y;
}

TEST(BlurRegions, EveryStyleHidesDetailAndTheBudgetScalesTheTile) {
    const Image p = colourful(300, 200);
    for (BlurStyle style : {BlurStyle::pixelate, BlurStyle::gaussian, BlurStyle::hexagon, BlurStyle::crystal,
                            BlurStyle::pointillize, BlurStyle::halftone}) {
        const Image t = blurRegion(p, Size{300, 200}, Rect(0, 0, 40, 40), style, 10);
        ASSERT_EQ(t.width(), 40) << rawValue(style);
        int same = 0;
        for (int x = 0; x < 40; ++x) same += t.pixel(x, 5) == p.pixel(x, 200 - 40 + 5);
        EXPECT_LT(same, 20) << rawValue(style);
    }
    const Image big = flat(2000, 1500, PixelBGRA{9, 9, 9, 255});
    const Image tile = blurRegion(big, Size{2000, 1500}, Rect(0, 0, 2000, 1500), BlurStyle::gaussian, 8, 1'600'000);
    EXPECT_NEAR(tile.width() / 2000.0, 0.730, 0.001);
    EXPECT_NEAR(tile.height() / 1500.0, 0.730, 0.001);
    EXPECT_EQ(blurRegion(big, Size{2000, 1500}, Rect(0, 0, 2000, 1500), BlurStyle::pixelate, 8).width(), 2000);
}

TEST(BlurredBackdrop, IsSmallAndSmooth) {
    const Image b = blurredBackdrop(colourful(1200, 600));
    EXPECT_EQ(b.width(), 360);
    EXPECT_EQ(b.height(), 180);
    const PixelBGRA a = b.pixel(10, 10), c = b.pixel(12, 10);
    EXPECT_LE(std::abs(int(a.r) - int(c.r)), 6);
}

namespace {

// Four quadrants of different colours, so that a tile upside down, mirrored or shifted shows.
Image quadrants(int w, int h) {
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, PixelBGRA{uint8_t(x < w / 2 ? 30 : 220), uint8_t(y < h / 2 ? 40 : 200), 128, 255});
    return Image(std::move(b));
}

double meanDifference(const Image& a, const Image& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const PixelBGRA p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * a.width() * a.height());
}

}  // namespace

// A preview tile over the budget is made at the preview's size from a reduced copy of its
// surroundings: it shows what the full-resolution tile shows, scaled down, regions at the
// picture's edge and inside it alike.
TEST(BlurRegions, PreviewTilesOverTheBudgetMatchTheFullTileReduced) {
    const Image p = quadrants(2400, 1600);
    struct Case {
        Rect region;
        BlurStyle style;
        double strength;
    };
    const Case cases[] = {
        {Rect(0, 0, 2400, 1600), BlurStyle::gaussian, 12},
        {Rect(300, 200, 1800, 1200), BlurStyle::gaussian, 30},
        {Rect(300, 200, 1800, 1200), BlurStyle::pixelate, 20},
        {Rect(100, 700, 2000, 800), BlurStyle::halftone, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.style)) + " " + std::to_string(c.region.width()));
        const Image reduced = blurRegion(p, Size{2400, 1600}, c.region, c.style, c.strength, 400'000);
        ASSERT_FALSE(reduced.isNull());
        EXPECT_NEAR(double(reduced.width()) * reduced.height(), 400'000, 400'000 * 0.02);
        const Image full = blurRegion(p, Size{2400, 1600}, c.region, c.style, c.strength);
        const Image expected(
            ImageResampler::resized(full, reduced.width(), reduced.height(), ImageResampler::Filter::bilinear));
        // A tile mirrored, flipped or shifted by a tenth differs by 10-60 here; cell and dot grids
        // placed at the reduced scale differ by a few levels.
        EXPECT_LT(meanDifference(reduced, expected), 8.0);
    }
}
