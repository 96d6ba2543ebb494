#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

using namespace capture;

TEST(Rect, NullAbsorbsUnionAndComesFromDisjointIntersection) {
    Rect a(0, 0, 10, 10), b(20, 20, 5, 5);
    EXPECT_TRUE(a.intersection(b).isNull());
    EXPECT_EQ(Rect::null().unionWith(a), a);
    EXPECT_EQ(a.unionWith(b), Rect(0, 0, 25, 25));
    // Touching edges meet in a zero-width rectangle, which is empty but not null.
    Rect touch = a.intersection(Rect(10, 0, 5, 5));
    EXPECT_FALSE(touch.isNull());
    EXPECT_TRUE(touch.isEmpty());
    EXPECT_FALSE(a.intersects(Rect(10, 0, 5, 5)));
}

TEST(Rect, StandardizedIntegralAndInset) {
    Rect neg(10, 10, -4, -6);
    EXPECT_EQ(neg.standardized(), Rect(6, 4, 4, 6));
    EXPECT_EQ(neg.minX(), 6);
    EXPECT_EQ(neg.maxY(), 10);
    EXPECT_EQ(Rect(0.5, 0.2, 1.0, 1.0).integral(), Rect(0, 0, 2, 2));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_TRUE(Rect(0, 0, 4, 4).insetBy(3, 0).isNull());
}

TEST(Rect, ContainmentIsHalfOpen) {
    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Point{0, 0}));
    EXPECT_TRUE(r.contains(Point{9.999, 5}));
    EXPECT_FALSE(r.contains(Point{10, 5}));
    EXPECT_FALSE(r.contains(Point{5, 10}));
    EXPECT_FALSE(Rect::null().contains(Point{0, 0}));
    EXPECT_TRUE(r.contains(Rect(0, 0, 10, 10)));
}

TEST(Image, CropIsAViewThatSharesStorage) {
    ImageBuffer buffer(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) buffer.setPixel(x, y, PixelBGRA{uint8_t(x), uint8_t(y), 0, 255});
    Image image(std::move(buffer), ColorSpace::displayP3(), 2.0);
    EXPECT_EQ(image.pointSize(), (Size{4, 3}));

    Image crop = image.cropped(Rect(2, 1, 3, 10));  // clipped to the image
    ASSERT_FALSE(crop.isNull());
    EXPECT_TRUE(crop.sharesStorageWith(image));
    EXPECT_EQ(crop.width(), 3);
    EXPECT_EQ(crop.height(), 5);
    EXPECT_EQ(crop.pixel(0, 0), (PixelBGRA{2, 1, 0, 255}));
    EXPECT_EQ(crop.cropped(Rect(1, 1, 1, 1)).pixel(0, 0), (PixelBGRA{3, 2, 0, 255}));
    EXPECT_EQ(crop.colorSpace(), ColorSpace::displayP3());
    EXPECT_EQ(crop.scale(), 2.0);
    EXPECT_TRUE(image.cropped(Rect(20, 20, 4, 4)).isNull());

    ImageBuffer copy = crop.copyPixels();
    EXPECT_EQ(copy.width(), 3);
    EXPECT_EQ(copy.pixel(2, 4), (PixelBGRA{4, 5, 0, 255}));
}

TEST(Image, PremultipliedStorageAndLimits) {
    ImageBuffer b(1, 1);
    b.setStraightRGBA(0, 0, 255, 128, 0, 128);
    PixelBGRA p = b.pixel(0, 0);
    EXPECT_EQ(p.a, 128);
    EXPECT_EQ(p.r, 128);
    EXPECT_EQ(p.g, 64);
    EXPECT_EQ(unpremultiply(p.r, p.a), 255);
    EXPECT_TRUE(imageDimensionsAllowed(16384, 15000));
    EXPECT_FALSE(imageDimensionsAllowed(16385, 1));
    EXPECT_FALSE(imageDimensionsAllowed(16384, 16384));  // 268 MP is above the pixel budget
    EXPECT_FALSE(Image(std::move(b)).isOpaque());
}

// Small buffers come from the heap, large ones from a mapping of their own: both must start
// transparent, copy into independent storage and move without losing or sharing pixels. A copy is
// written over memory that was never cleared, a large one in bands: every byte must be the source's.
TEST(ImageBuffer, SmallAndLargeBuffersStartTransparentAndCopyAndMoveWhole) {
    for (auto [w, h] : {std::pair{3, 2}, std::pair{2500, 1800}, std::pair{1449, 1451}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        ImageBuffer a(w, h);
        const size_t bytes = size_t(w) * size_t(h) * 4;
        const uint8_t* p = a.data();
        EXPECT_TRUE(std::all_of(p, p + bytes, [](uint8_t v) { return v == 0; }));
        // No byte zero, so one left as the allocator gave it is unlikely to pass.
        for (size_t i = 0; i < bytes; ++i) a.data()[i] = uint8_t(i % 251 + 1);
        EXPECT_EQ(std::memcmp(ImageBuffer(a).data(), a.data(), bytes), 0);
        const ImageBuffer whole = Image(ImageBuffer(a)).copyPixels();
        EXPECT_EQ(std::memcmp(whole.data(), a.data(), bytes), 0);
        a.setPixel(w - 1, h - 1, PixelBGRA{1, 2, 3, 255});
        a.setPixel(0, 0, PixelBGRA{9, 9, 9, 255});

        ImageBuffer copy = a;
        a.setPixel(0, 0, PixelBGRA{4, 4, 4, 255});
        EXPECT_EQ(copy.pixel(0, 0).b, 9);
        EXPECT_EQ(copy.pixel(w - 1, h - 1).r, 3);

        ImageBuffer moved = std::move(a);
        EXPECT_EQ(moved.pixel(0, 0).b, 4);
        copy = std::move(moved);  // the old storage of `copy` is released, its new one kept
        EXPECT_EQ(copy.pixel(0, 0).b, 4);
        EXPECT_EQ(copy.pixel(w - 1, h - 1).g, 2);
        const Image frozen(std::move(copy));
        EXPECT_EQ(frozen.pixel(w - 1, h - 1).b, 1);
    }
}

// One translucent pixel anywhere makes an image translucent: in the last column of an odd width,
// in any band of rows of a large image, and in a crop's view of its parent.
TEST(Image, OneTranslucentPixelAnywhereMakesItTranslucent) {
    struct Case {
        int w, h, x, y;
    } cases[] = {{1, 1, 0, 0}, {5, 3, 4, 2}, {5, 3, 0, 0}, {6, 2, 5, 1}, {3001, 1200, 3000, 1199},
                 {3001, 1200, 1500, 640}, {3000, 1200, 0, 1199}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        ImageBuffer b(c.w, c.h);
        b.fill(PixelBGRA{10, 20, 30, 255});
        EXPECT_TRUE(Image(ImageBuffer(b)).isOpaque());
        b.setPixel(c.x, c.y, PixelBGRA{10, 20, 30, 254});
        const Image image(std::move(b));
        EXPECT_FALSE(image.isOpaque());
        // A crop that leaves the pixel out is opaque, one that keeps it is not.
        if (c.w > 1) {
            const Rect without = c.x == 0 ? Rect(1, 0, c.w - 1, c.h) : Rect(0, 0, c.x, c.h);
            EXPECT_TRUE(image.cropped(without).isOpaque());
            EXPECT_FALSE(image.cropped(Rect(c.x, 0, 1, c.h)).isOpaque());
        }
    }
}
