// Frames made from a pool give their memory back for the next frame of the same size; lent pixels
// go back to their producer; a frame whose fourth byte is padding reads and copies as opaque.
#include <gtest/gtest.h>

#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

using namespace capture;

TEST(ImageBufferPool, PixelsComeBackWhenTheLastImageGoesAndOnlyForTheirOwnSize) {
    auto pool = std::make_shared<ImageBufferPool>(2);
    ImageBuffer first = pool->take(64, 32);
    first.fill(PixelBGRA{1, 2, 3, 255});
    const uint8_t* memory = first.data();
    Image image = pool->image(std::move(first));
    EXPECT_EQ(image.pixel(10, 10), (PixelBGRA{1, 2, 3, 255}));
    Image crop = image.cropped(Rect(0, 0, 8, 8));
    image = Image();
    EXPECT_EQ(pool->idle(), 0u) << "a crop still holds the pixels";
    crop = Image();
    EXPECT_EQ(pool->idle(), 1u);

    EXPECT_NE(pool->take(32, 64).data(), memory) << "another size gets fresh memory";
    ImageBuffer again = pool->take(64, 32);
    EXPECT_EQ(again.data(), memory);
    EXPECT_EQ(again.pixel(5, 5), (PixelBGRA{1, 2, 3, 255})) << "left as its last user left it";
}

TEST(ImageBufferPool, KeepsNoMoreIdleBuffersThanItsBoundAndOutlivedImagesFreeTheirOwn) {
    auto pool = std::make_shared<ImageBufferPool>(2);
    std::vector<Image> alive;
    for (int i = 0; i < 5; ++i) alive.push_back(pool->image(pool->take(16, 16)));
    alive.clear();
    EXPECT_EQ(pool->idle(), 2u);

    Image orphan = pool->image(pool->take(8, 8));
    std::weak_ptr<ImageBufferPool> gone = pool;
    pool.reset();
    EXPECT_TRUE(gone.expired());
    orphan = Image();  // freed here, not handed to the pool that no longer exists
}

// Pixels lent by their producer go back to it exactly when the last image viewing them goes, and
// an image is drawn on in place only while it is their sole holder.
TEST(LentPixels, GoBackWithTheLastHolderAndAreWritableOnlyWhileHeldOnce) {
    std::vector<uint8_t> memory(16 * 8 * 4, 7);
    int givenBack = 0;
    Image image(ImageBuffer::lent(16, 8, memory.data(), [&] { ++givenBack; }));
    EXPECT_EQ(image.row(0), memory.data()) << "lent, not copied";
    ASSERT_NE(image.uniqueBuffer(), nullptr);
    EXPECT_EQ(image.uniqueBuffer()->data(), memory.data());

    ImageBuffer copy = image.copyPixels();
    EXPECT_NE(copy.data(), memory.data());
    {
        Image alsoHeld = image;
        EXPECT_EQ(image.uniqueBuffer(), nullptr) << "another holder would see the drawing";
        Image crop = image.cropped(Rect(2, 2, 4, 4));
        EXPECT_EQ(crop.uniqueBuffer(), nullptr) << "a crop shows only part of the pixels";
        image = Image();
        EXPECT_EQ(givenBack, 0);
    }
    EXPECT_EQ(givenBack, 1);
    copy = ImageBuffer();
    EXPECT_EQ(givenBack, 1) << "a copy is ordinary memory";

    Image owned(ImageBuffer(4, 4));
    ASSERT_NE(owned.uniqueBuffer(), nullptr);
    owned.uniqueBuffer()->setPixel(1, 1, PixelBGRA{1, 2, 3, 255});
    EXPECT_EQ(owned.pixel(1, 1), (PixelBGRA{1, 2, 3, 255}));
}

// A screen's frame keeps whatever its server left in each pixel's fourth byte: every reader of the
// image must see it opaque, with the colours untouched, and every copy must be opaque for real.
TEST(PaddingAlpha, ReadsAsOpaqueAndCopiesWithAlphaSet) {
    // Seven columns: four pixels at a time and a tail of three, each fourth byte a different value.
    const int w = 7, h = 3;
    std::vector<uint8_t> memory(size_t(w) * h * 4);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i % 4 == 3 ? (i * 37) % 251 : 10 + i);
    Image raw(ImageBuffer::lent(w, h, memory.data(), [] {}));
    ASSERT_FALSE(raw.isOpaque()) << "the fixture's fourth bytes are not all 255";
    EXPECT_FALSE(raw.alphaIsPadding());

    Image frame = raw.withPaddingAlpha();
    raw = Image();
    EXPECT_TRUE(frame.alphaIsPadding());
    EXPECT_EQ(frame.row(0), memory.data()) << "no pass over the pixels";
    EXPECT_TRUE(frame.isOpaque());
    const auto expected = [&](int x, int y) {
        const uint8_t* p = memory.data() + (size_t(y) * w + size_t(x)) * 4;
        return PixelBGRA{p[0], p[1], p[2], 255};
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(frame.pixel(x, y), expected(x, y)) << x << "," << y;

    const ImageBuffer copy = frame.copyPixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(copy.pixel(x, y), expected(x, y)) << "copy " << x << "," << y;
    EXPECT_FALSE(Image(frame.copyPixels()).alphaIsPadding()) << "a copy is an ordinary image";

    // Views keep what the byte means; a crop one pixel in is four at a time and a tail of one.
    {
        const Image crop = frame.cropped(Rect(1, 1, 5, 2)).withScale(2).withColorSpace(ColorSpace::displayP3());
        EXPECT_TRUE(crop.alphaIsPadding());
        const ImageBuffer cropCopy = crop.copyPixels();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(crop.pixel(x, y), expected(x + 1, y + 1));
                EXPECT_EQ(cropCopy.pixel(x, y), expected(x + 1, y + 1));
            }
    }

    // Drawing in place keeps the meaning: the frame still reads opaque afterwards.
    Image alone = std::move(frame);
    EXPECT_FALSE(Image().withPaddingAlpha().alphaIsPadding()) << "a null image stays null";
    ImageBuffer* inPlace = alone.uniqueBuffer();
    ASSERT_NE(inPlace, nullptr);
    inPlace->row(0)[0 * 4 + 0] = 99;
    EXPECT_EQ(alone.pixel(0, 0), (PixelBGRA{99, memory[1], memory[2], 255}));
}
