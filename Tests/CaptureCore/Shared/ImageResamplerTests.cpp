#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Imaging/ImageResampler.h"

using namespace capture;
using ImageResampler::Filter;

namespace {

constexpr Filter kFilters[] = {Filter::bilinear, Filter::bicubic, Filter::lanczos3};

std::string nameOf(Filter f) {
    switch (f) {
        case Filter::bilinear: return "bilinear";
        case Filter::bicubic: return "bicubic";
        case Filter::lanczos3: return "lanczos3";
        case Filter::box: return "box";
    }
    return "?";
}

Image filled(int w, int h, PixelBGRA p) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b));
}

}  // namespace

TEST(ImageResampler, FlatAreasStayExactlyFlatWithEveryFilter) {
    const PixelBGRA colour{12, 99, 150, 200};
    const Image flat = filled(97, 61, colour);
    // Down, up, mixed, and far enough down that the preview filters average blocks first.
    const std::pair<int, int> sizes[] = {{40, 25}, {300, 7}, {250, 180}, {3, 2}, {1, 1}};
    for (Filter f : kFilters)
        for (auto [w, h] : sizes) {
            ImageBuffer r = ImageResampler::resized(flat, w, h, f);
            ASSERT_EQ(r.width(), w);
            ASSERT_EQ(r.height(), h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(r.pixel(x, y), colour) << nameOf(f) << " " << w << "x" << h << " at " << x << "," << y;
        }
}

TEST(ImageResampler, OvershootNeverLeavesColourAboveAlphaOrAGreyFringe) {
    // Opaque white beside transparent black, a hard edge that makes the sharper kernels ring.
    ImageBuffer edge(64, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) edge.setPixel(x, y, PixelBGRA{255, 255, 255, 255});
    const Image source(std::move(edge));
    for (Filter f : kFilters)
        for (int w : {20, 50, 150}) {
            ImageBuffer r = ImageResampler::resized(source, w, 8, f);
            bool sawPartial = false;
            for (int x = 0; x < w; ++x) {
                PixelBGRA p = r.pixel(x, 4);
                ASSERT_LE(p.r, p.a) << nameOf(f) << " " << w << " " << x;
                ASSERT_LE(p.g, p.a);
                ASSERT_LE(p.b, p.a);
                if (p.a > 16) {
                    EXPECT_GE(unpremultiply(p.r, p.a), 245) << nameOf(f) << " " << w << " " << x;
                }
                sawPartial = sawPartial || (p.a > 0 && p.a < 255);
            }
            EXPECT_TRUE(sawPartial) << nameOf(f) << " " << w << ": the edge should blend";
        }
}

TEST(ImageResampler, StrongReductionsAverageEverySourcePixel) {
    // A one-pixel checker: a kernel that is not widened by the shrink factor would land on one
    // colour and give near black or near white instead of the average.
    ImageBuffer checker(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? PixelBGRA{200, 200, 200, 255} : PixelBGRA{0, 0, 0, 255});
    const Image source(std::move(checker));
    for (Filter f : kFilters)
        for (auto [w, h] : {std::pair{10, 7}, std::pair{133, 100}, std::pair{1, 1}}) {
            ImageBuffer r = ImageResampler::resized(source, w, h, f);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    PixelBGRA p = r.pixel(x, y);
                    ASSERT_NEAR(p.g, 100, 3) << nameOf(f) << " " << w << "x" << h << " at " << x << "," << y;
                    ASSERT_EQ(p.a, 255);
                }
        }
}

TEST(ImageResampler, BandsOfALargeOutputJoinWithoutSeams) {
    // Rows that change with y only. A large output is filtered in bands on several threads; each
    // of its rows must match a one-column resize of the same rows, which runs in one piece.
    // Enlarged three times, every third output row sits exactly on a source row, where Catmull-Rom
    // has zero taps at both ends, so the rows of the next output start one source row earlier: a
    // band starting there needs a row before its own first one. A few heights move the bands'
    // starts onto such rows wherever the bands fall.
    for (int sourceHeight : {401, 402, 403, 404, 405}) {
        ImageBuffer rows(300, sourceHeight), column(1, sourceHeight);
        for (int y = 0; y < sourceHeight; ++y) {
            auto v = uint8_t((y * 37) % 256);
            PixelBGRA p{v, uint8_t(255 - v), uint8_t(y % 2 ? 255 : 0), 255};
            for (int x = 0; x < 300; ++x) rows.setPixel(x, y, p);
            column.setPixel(0, y, p);
        }
        const Image wide(std::move(rows)), narrow(std::move(column));
        for (Filter f : kFilters) {
            const int w = 2048, h = sourceHeight * 3;
            ImageBuffer big = ImageResampler::resized(wide, w, h, f);
            ImageBuffer reference = ImageResampler::resized(narrow, 1, h, f);
            for (int y = 0; y < h; ++y)
                for (int x : {0, 1000, 2047})
                    ASSERT_EQ(big.pixel(x, y), reference.pixel(0, y)) << nameOf(f) << " " << sourceHeight << " row " << y;
        }
    }
}

TEST(ImageResampler, SameSizeIsACopyOfTheVisiblePixels) {
    ImageBuffer b(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) b.setPixel(x, y, PixelBGRA{uint8_t(x * 40), uint8_t(y * 60), 7, 255});
    const Image crop = Image(std::move(b)).cropped(Rect(1, 1, 4, 2));
    for (Filter f : kFilters) {
        ImageBuffer r = ImageResampler::resized(crop, 4, 2, f);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) ASSERT_EQ(r.pixel(x, y), crop.pixel(x, y)) << nameOf(f);
    }
}

TEST(ImageResampler, ResizeKeepsColourSpaceAndScale) {
    const Image source = Image(ImageBuffer(8, 8), ColorSpace::displayP3(), 2.0);
    Image r = ImageResampler::resize(source, 3, 5);
    EXPECT_EQ(r.width(), 3);
    EXPECT_EQ(r.height(), 5);
    EXPECT_EQ(r.colorSpace(), ColorSpace::displayP3());
    EXPECT_EQ(r.scale(), 2.0);
}

TEST(ImageResampler, EmptyTargetsAndImagesAreRejected) {
    const Image source = filled(4, 4, PixelBGRA{1, 1, 1, 255});
    EXPECT_THROW(ImageResampler::resized(source, 0, 4, Filter::bilinear), std::invalid_argument);
    EXPECT_THROW(ImageResampler::resized(source, 4, -1, Filter::lanczos3), std::invalid_argument);
    EXPECT_THROW(ImageResampler::resized(Image(), 4, 4, Filter::bicubic), std::invalid_argument);
    EXPECT_THROW(ImageResampler::resize(Image(), 4, 4), std::invalid_argument);
}

TEST(ImageResampler, UnsharpMaskSteepensEdgesAndLeavesFlatAreas) {
    // Dark grey left, light grey right, half transparent.
    ImageBuffer b(40, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 40; ++x) b.setPixel(x, y, x < 20 ? PixelBGRA{30, 30, 30, 128} : PixelBGRA{100, 100, 100, 128});
    ImageBuffer sharpened = b;
    ImageResampler::unsharpMask(sharpened, 1.0, 0.5);
    EXPECT_LT(sharpened.pixel(19, 3).g, 30);   // darker just before the edge
    EXPECT_GT(sharpened.pixel(20, 3).g, 100);  // lighter just after it
    EXPECT_EQ(sharpened.pixel(2, 3), b.pixel(2, 3));
    EXPECT_EQ(sharpened.pixel(37, 3), b.pixel(37, 3));
    // A strong mask would push the light side past its alpha; it stops there.
    ImageBuffer strong = b;
    ImageResampler::unsharpMask(strong, 1.0, 2.0);
    EXPECT_EQ(strong.pixel(20, 3), (PixelBGRA{128, 128, 128, 128}));
    for (int x = 0; x < 40; ++x) {
        PixelBGRA p = strong.pixel(x, 0);
        ASSERT_LE(p.g, p.a) << x;
        ASSERT_EQ(p.a, 128) << x;
    }
    // No radius or no intensity leaves the pixels alone.
    ImageBuffer untouched = b;
    ImageResampler::unsharpMask(untouched, 0, 1);
    ImageResampler::unsharpMask(untouched, 1, 0);
    for (int x = 0; x < 40; ++x) ASSERT_EQ(untouched.pixel(x, 3), b.pixel(x, 3));
}

// The box filter is for reductions of animation frames: it blends no more than the pixels an
// output pixel covers, so it is kept out of the smooth filters' table above.
TEST(ImageResampler, TheBoxFilterAveragesBlocksAndKeepsAChangeInItsOwnPixel) {
    const PixelBGRA colour{12, 99, 150, 200};
    for (auto [w, h] : {std::pair{40, 25}, std::pair{3, 2}, std::pair{1, 1}}) {
        const ImageBuffer flat = ImageResampler::resized(filled(97, 61, colour), w, h, Filter::box);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(flat.pixel(x, y), colour) << w << "x" << h;
    }
    ImageBuffer b(8, 6);
    b.fill(PixelBGRA{40, 80, 120, 255});
    b.setPixel(5, 2, PixelBGRA{240, 80, 120, 255});
    const ImageBuffer half = ImageResampler::resized(Image(std::move(b)), 4, 3, Filter::box);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const PixelBGRA p = half.pixel(x, y);
            const int blue = x == 2 && y == 1 ? (240 + 3 * 40) / 4 : 40;
            EXPECT_EQ(p.b, blue) << x << "," << y;
            EXPECT_EQ(p.g, 80);
            EXPECT_EQ(p.r, 120);
        }
}
