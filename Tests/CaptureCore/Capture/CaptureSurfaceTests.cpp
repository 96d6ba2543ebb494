#include <gtest/gtest.h>

#include <optional>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Capture/CaptureScale.h"
#include "CaptureCore/Capture/CaptureSurface.h"

using namespace capture;

namespace {

constexpr PixelBGRA kRed{0, 0, 255, 255};
constexpr PixelBGRA kBlue{255, 0, 0, 255};
constexpr PixelBGRA kClear{0, 0, 0, 0};

Image solid(int w, int h, PixelBGRA p, double scale = 1) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b), ColorSpace::sRGB(), scale);
}

// Every pixel names its own position, so a crop shows exactly where it came from.
Image positions(int w, int h, double scale) {
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, PixelBGRA{uint8_t(x), uint8_t(y), 0, 255});
    return Image(std::move(b), ColorSpace::displayP3(), scale);
}

CaptureFileError::Code errorOf(const Rect& region, const std::vector<CaptureSlice>& slices) {
    try {
        CaptureSurface::composition(region, slices, true);
    } catch (const CaptureFileError& e) {
        return e.code();
    }
    ADD_FAILURE() << "composition did not throw";
    return CaptureFileError::saveFailed;
}

}  // namespace

TEST(CaptureSurface, SingleRetinaDisplayIsCroppedWithoutCopying) {
    // 100 × 60 points at 2×; the region's top edge is 50 points up, i.e. 10 points below the
    // display's top, so the crop starts 20 pixels down.
    CaptureSlice display{positions(200, 120, 2), Rect(0, 0, 100, 60)};
    CaptureComposition c = CaptureSurface::composition(Rect(10, 20, 30, 30), {display}, true);
    EXPECT_TRUE(c.image.sharesStorageWith(display.image));
    EXPECT_EQ(c.image.width(), 60);
    EXPECT_EQ(c.image.height(), 60);
    EXPECT_EQ(c.scale, 2);
    EXPECT_EQ(c.image.scale(), 2);
    EXPECT_EQ(c.displayCount, 1);
    EXPECT_EQ(c.primaryIndex, 0u);
    EXPECT_EQ(c.image.pixel(0, 0), (PixelBGRA{20, 20, 0, 255}));
    EXPECT_EQ(c.image.pixel(59, 59), (PixelBGRA{79, 79, 0, 255}));
    EXPECT_EQ(c.image.colorSpace(), ColorSpace::displayP3());
}

TEST(CaptureSurface, MixedDensitiesComposeAtTheHighestWithTheLowerPartUpscaled) {
    // A 2× display with a 1× display to its right, bottoms aligned.
    std::vector<CaptureSlice> slices{{solid(200, 100, kRed, 2), Rect(0, 0, 100, 50)},
                                     {solid(100, 80, kBlue), Rect(100, 0, 100, 80)}};
    struct Case {
        Rect region;
        int width, height;
        size_t primary;
        int redColumns;  // pixels from the 2× display
    } cases[] = {
        {Rect(90, 10, 20, 20), 40, 40, 0, 20},  // equal halves: the earlier display is primary
        {Rect(95, 10, 30, 20), 60, 40, 1, 10},  // mostly on the 1× display, still composed at 2×
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        CaptureComposition c = CaptureSurface::composition(k.region, slices, true);
        EXPECT_EQ(c.scale, 2);
        EXPECT_EQ(c.displayCount, 2);
        EXPECT_EQ(c.primaryIndex, k.primary);
        ASSERT_EQ(c.image.width(), k.width);
        ASSERT_EQ(c.image.height(), k.height);
        EXPECT_FALSE(c.image.sharesStorageWith(slices[0].image));
        for (int y : {0, k.height / 2, k.height - 1}) {
            EXPECT_EQ(c.image.pixel(0, y), kRed);
            EXPECT_EQ(c.image.pixel(k.redColumns - 1, y), kRed);
            EXPECT_EQ(c.image.pixel(k.redColumns, y), kBlue);
            EXPECT_EQ(c.image.pixel(k.width - 1, y), kBlue);
        }
    }
}

TEST(CaptureSurface, UpscaledPartKeepsItsGeometry) {
    // A 1× display with a 2×2-point white square at points (4…6, 4…6) from its top-left; next to a
    // 2× display the square must cover 4×4 output pixels at the doubled position.
    ImageBuffer low(10, 10);
    low.fill(PixelBGRA{0, 0, 0, 255});
    for (int y = 4; y < 6; ++y)
        for (int x = 4; x < 6; ++x) low.setPixel(x, y, PixelBGRA{255, 255, 255, 255});
    std::vector<CaptureSlice> slices{{solid(20, 20, kRed, 2), Rect(-10, 0, 10, 10)},
                                     {Image(std::move(low)), Rect(0, 0, 10, 10)}};
    CaptureComposition c = CaptureSurface::composition(Rect(-1, 0, 11, 10), slices, true);
    ASSERT_EQ(c.image.width(), 22);
    ASSERT_EQ(c.image.height(), 20);
    // Output x = 2 + 2 × point x on the low display.
    EXPECT_GT(c.image.pixel(2 + 9, 9).r, 200);   // inside the square
    EXPECT_GT(c.image.pixel(2 + 10, 10).r, 200);
    EXPECT_LT(c.image.pixel(2 + 5, 9).r, 40);    // well outside it
    EXPECT_LT(c.image.pixel(2 + 14, 14).r, 40);
    EXPECT_EQ(c.image.pixel(1, 0), kRed);
}

TEST(CaptureSurface, GapBetweenDisplaysStaysTransparent) {
    std::vector<CaptureSlice> slices{{solid(50, 50, kRed), Rect(0, 0, 50, 50)},
                                     {solid(50, 50, kBlue), Rect(100, 0, 50, 50)}};
    CaptureComposition c = CaptureSurface::composition(Rect(40, 10, 70, 20), slices, true);
    ASSERT_EQ(c.image.width(), 70);
    EXPECT_EQ(c.displayCount, 2);
    EXPECT_EQ(c.image.pixel(9, 5), kRed);
    EXPECT_EQ(c.image.pixel(10, 5), kClear);
    EXPECT_EQ(c.image.pixel(59, 19), kClear);
    EXPECT_EQ(c.image.pixel(60, 5), kBlue);
}

// A display at 2× of 1600 pixels with one at 1× right beside it in pixels: in points the second
// starts at 1600, 800 after the first ends. The file held that strip as a transparent band; it is
// on no screen, so only what is on the screens is composed. Displays apart in pixels keep theirs.
TEST(CaptureSurface, TheStripBetweenDisplaysOfDifferentScalesIsOnNoScreen) {
    const std::vector<Rect> frames{Rect(0, 0, 800, 400), Rect(1600, -400, 800, 800)};
    const std::vector<CaptureSlice> slices{{solid(1600, 800, kRed, 2), frames[0]}, {solid(800, 800, kBlue), frames[1]}};
    const Rect region(100, -200, 1700, 500);

    const CaptureSurface::ScaleGaps touching(frames, {Rect(0, 0, 1600, 800), Rect(1600, 0, 800, 800)});
    EXPECT_EQ(touching.closed(frames[1]), Rect(800, -400, 800, 800));
    EXPECT_EQ(touching.closed(region), Rect(100, -200, 900, 500));
    EXPECT_EQ(touching.closed(Rect(1000, 0, 100, 10)), Rect(800, 0, 0, 10)) << "inside the strip";
    CaptureComposition c = CaptureSurface::composition(region, slices, true, touching);
    ASSERT_EQ(c.image.width(), 1800);
    ASSERT_EQ(c.image.height(), 1000);
    EXPECT_EQ(c.displayCount, 2);
    for (int x = 0; x < 1800; x += 7) EXPECT_NE(c.image.pixel(x, 10), kClear) << x;
    EXPECT_EQ(c.image.pixel(1399, 10), kRed);
    EXPECT_EQ(c.image.pixel(1400, 10), kBlue);
    EXPECT_EQ(c.image.pixel(1799, 999), kBlue);
    EXPECT_EQ(c.image.pixel(0, 999), kClear) << "below the first display, which is shorter";

    // Stacked the same way, one above the other.
    const CaptureSurface::ScaleGaps stacked({Rect(0, 0, 800, 400), Rect(0, -1600, 800, 800)},
                                            {Rect(0, 0, 1600, 800), Rect(0, 800, 800, 800)});
    EXPECT_EQ(stacked.closed(Rect(0, -1600, 800, 800)), Rect(0, -1600, 800, 800));
    EXPECT_EQ(stacked.closed(Rect(0, 0, 800, 400)), Rect(0, -800, 800, 400));

    // 160 pixels apart: the strip between them is a real gap and stays.
    const CaptureSurface::ScaleGaps apart(frames, {Rect(0, 0, 1600, 800), Rect(1760, 0, 800, 800)});
    EXPECT_TRUE(apart.empty());
    EXPECT_EQ(CaptureSurface::composition(region, slices, true, apart).image.width(), 3400);
}

TEST(CaptureSurface, RegionsThatCannotBeComposedAreInvalid) {
    std::vector<CaptureSlice> slices{{solid(100, 100, kRed), Rect(0, 0, 100, 100)}};
    struct Case {
        const char* name;
        Rect region;
    } cases[] = {
        {"empty", Rect(10, 10, 0, 5)},
        {"off every display", Rect(200, 200, 10, 10)},
        {"touching an edge only", Rect(100, 0, 10, 10)},
        {"200 megapixels", Rect(0, 0, 20000, 10000)},
        {"wider than 32768 pixels", Rect(0, 0, 32769, 1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(errorOf(k.region, slices), CaptureFileError::invalidRegion);
    }
    EXPECT_EQ(errorOf(Rect(0, 0, 10, 10), {}), CaptureFileError::invalidRegion);
    EXPECT_STREQ(CaptureFileError(CaptureFileError::invalidRegion).what(), "캡처할 영역이 화면에 보이지 않아요.");
}

TEST(CaptureSurface, PrimaryIndexPrefersTheLargestThenTheEarliestOverlap) {
    std::vector<Rect> frames{Rect(0, 0, 10, 10), Rect(10, 0, 10, 10), Rect(20, 0, 10, 10)};
    EXPECT_EQ(CaptureSurface::primaryIndex(Rect(5, 0, 10, 10), frames), 0u);
    EXPECT_EQ(CaptureSurface::primaryIndex(Rect(8, 0, 10, 10), frames), 1u);
    EXPECT_EQ(CaptureSurface::primaryIndex(Rect(10, 10, 5, 5), frames), std::nullopt);
}

TEST(CaptureScale, Rules) {
    EXPECT_EQ(CaptureScale::outputScale(std::nullopt, std::nullopt, std::nullopt, std::nullopt), 2);
    EXPECT_EQ(CaptureScale::outputScale(std::nullopt, std::nullopt, std::nullopt, 0.5), 1);
    EXPECT_EQ(CaptureScale::outputScale(std::nullopt, Size{2880, 1800}, Size{1440, 900}, 1.0), 2);
    EXPECT_EQ(CaptureScale::outputScale(1.5, Size{2880, 1800}, Size{1440, 900}, 1.0), 1.5);
    EXPECT_EQ(CaptureScale::outputScale(std::nullopt, Size{2880, 1800}, Size{0, 900}, 3.0), 3);

    EXPECT_FALSE(CaptureScale::needsRescale(Size{2881, 1800}, Size{1440, 900}, 2));
    EXPECT_TRUE(CaptureScale::needsRescale(Size{2883, 1800}, Size{1440, 900}, 2));
    EXPECT_EQ(CaptureScale::measuredScale(Size{100, 50}, Size{100, 100}), 1.0);
    EXPECT_EQ(CaptureScale::measuredScale(Size{100, 50}, Size{0, 100}), std::nullopt);
    EXPECT_EQ(CaptureScale::measuredScale(Size{50, 50}, Size{100, 100}), 0.5);  // not raised to 1
}

TEST(CaptureScale, EdgesGrowOutwardButRoundingNoiseDoesNot) {
    EXPECT_EQ(CaptureScale::alignedOutward(1.5, 2.25, 3.5, 4.75), Rect(1, 2, 3, 3));
    EXPECT_EQ(CaptureScale::alignedOutward(0.9999999, 2.0000004, 10.0000005, 3.9999996), Rect(1, 2, 9, 2));
    EXPECT_EQ(CaptureScale::alignedOutward(5, 5, 4, 4), Rect(5, 5, 0, 0));

    // Region (10.25, 10) – (20.25, 20) on a 1× display 100 points high: 11 pixels wide.
    auto crop = CaptureScale::pixelCropRect(Rect(10.25, 10, 10, 10), Rect(0, 0, 100, 100), Size{100, 100});
    ASSERT_TRUE(crop);
    EXPECT_EQ(*crop, Rect(10, 80, 11, 10));
    EXPECT_EQ(CaptureScale::pixelCropRect(Rect(-50, -50, 60, 60), Rect(0, 0, 100, 100), Size{200, 200}),
              Rect(0, 180, 20, 20));
    EXPECT_EQ(CaptureScale::pixelCropRect(Rect(100, 0, 5, 5), Rect(0, 0, 100, 100), Size{100, 100}),
              std::nullopt);
}
