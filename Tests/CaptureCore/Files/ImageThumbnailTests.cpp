#include <gtest/gtest.h>

#include <libheif/heif.h>

#include "CaptureCore/Files/Codecs/HeifCodec.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/Codecs/JpegCodec.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Files/ImageThumbnail.h"
#include "Fixtures.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::test;

namespace {

const uint8_t kRed[3] = {220, 30, 30};
const uint8_t kBlue[3] = {30, 40, 220};

// A HEIC file whose primary image is `primary` and whose embedded thumbnail (bounding box
// `thumbnailBox`) is made from `thumbnailSource`, so a test can tell which one a reader used.
std::vector<uint8_t> heicWithThumbnail(const Rgba& primary, const Rgba& thumbnailSource, int thumbnailBox) {
    auto makeImage = [](const Rgba& rgba) {
        heif_image* img = nullptr;
        heif_image_create(rgba.width, rgba.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
        heif_image_add_plane(img, heif_channel_interleaved, rgba.width, rgba.height, 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
        for (int y = 0; y < rgba.height; ++y)
            for (int x = 0; x < rgba.width; ++x)
                for (int c = 0; c < 3; ++c)
                    plane[y * stride + x * 3 + c] = rgba.pixels[size_t(y * rgba.width + x) * 4 + size_t(c)];
        return img;
    };
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* main = makeImage(primary);
    heif_image* other = makeImage(thumbnailSource);
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(ctx, main, encoder, nullptr, &handle);
    heif_image_handle* thumb = nullptr;
    heif_context_encode_thumbnail(ctx, other, handle, encoder, nullptr, thumbnailBox, &thumb);
    std::vector<uint8_t> out;
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* user) {
                           auto* v = static_cast<std::vector<uint8_t>*>(user);
                           v->insert(v->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                       }};
    heif_context_write(ctx, &writer, &out);
    if (thumb) heif_image_handle_release(thumb);
    heif_image_handle_release(handle);
    heif_image_release(main);
    heif_image_release(other);
    heif_encoder_release(encoder);
    heif_context_free(ctx);
    return out;
}

int longerSide(const Image& image) { return std::max(image.width(), image.height()); }

TEST(ImageThumbnail, FittedSizeKeepsTheProportionsAndNeverGrows) {
    struct Case {
        int w, h, max, ew, eh;
    };
    const Case cases[] = {{4000, 3000, 480, 480, 360}, {3000, 4000, 480, 360, 480}, {300, 200, 480, 300, 200},
                          {10000, 5, 480, 480, 1},    {500, 500, 480, 480, 480},   {1000, 333, 480, 480, 160}};
    for (const auto& c : cases) {
        auto s = ImageThumbnail::fittedSize(c.w, c.h, c.max);
        EXPECT_EQ(s.width, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.eh) << c.w << "x" << c.h;
    }
}

TEST(ImageThumbnail, PngOf4000PixelsGives480AndKeepsItsColours) {
    TempDir dir;
    const std::string path = dir.file("wide.png");
    writeFile(path, pngBytes(Rgba::halves(4000, 1000, kRed, kBlue)));
    auto thumb = ImageThumbnail::fromFile(path, 480);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 480);
    EXPECT_EQ(thumb->height(), 120);
    EXPECT_TRUE(near(thumb->pixel(10, 60), kRed[0], kRed[1], kRed[2], 2));
    EXPECT_TRUE(near(thumb->pixel(470, 60), kBlue[0], kBlue[1], kBlue[2], 2));
    // A small image is handed back at its own size.
    writeFile(dir.file("small.png"), pngBytes(Rgba::filled(64, 48, 1, 2, 3)));
    auto small = ImageThumbnail::fromFile(dir.file("small.png"), 480);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 64);
}

TEST(ImageThumbnail, PngAveragesWholeBlocksAsItsRowsArrive) {
    // 1001 × 37 with a factor of 4: 251 × 10 boxes, the last column and row of partial boxes.
    Rgba rgba = Rgba::filled(1001, 37, 0, 0, 0, 0);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 1001; ++x) {
            if (x < 500) rgba.set(x, y, 200, 40, 20, 255);
            else if (x % 2 == 0) rgba.set(x, y, 0, 0, 250, 255);  // every other pixel opaque blue
        }
    const auto bytes = pngBytes(rgba);
    auto reduced = PngCodec::decodeReduced(bytes.data(), bytes.size(), 250);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->image.width(), 251);
    EXPECT_EQ(reduced->image.height(), 10);
    EXPECT_TRUE(near(reduced->image.pixel(10, 5), 200, 40, 20, 1));
    // Half-covered boxes average premultiplied: half as opaque, colour still pure blue.
    const PixelBGRA mixed = reduced->image.pixel(200, 9);
    EXPECT_NEAR(mixed.a, 128, 2);
    EXPECT_NEAR(mixed.b, 125, 2);
    EXPECT_EQ(mixed.r, 0);
    // The last box holds one column (x = 1000, blue) and one row (y = 36).
    EXPECT_EQ(reduced->image.pixel(250, 9).a, 255);
    // Too small a reduction decodes whole.
    auto whole = PngCodec::decodeReduced(bytes.data(), bytes.size(), 600);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->image.width(), 1001);
}

TEST(ImageThumbnail, JpegDecodesAtTheSmallestDctScaleThatStillReachesTheSize) {
    const auto bytes = jpegBytes(Rgba::halves(4000, 3000, kRed, kBlue));
    struct Case {
        int longer, ew, eh;
    };
    // n/8 of 4000 for the smallest n whose result is at least the size asked.
    const Case cases[] = {{480, 500, 375}, {501, 1000, 750}, {1000, 1000, 750}, {3600, 4000, 3000}, {0, 4000, 3000}};
    for (const auto& c : cases) {
        auto decoded = JpegCodec::decodeReduced(bytes.data(), bytes.size(), c.longer);
        ASSERT_TRUE(decoded) << c.longer;
        EXPECT_EQ(decoded->image.width(), c.ew) << c.longer;
        EXPECT_EQ(decoded->image.height(), c.eh) << c.longer;
    }
    TempDir dir;
    writeFile(dir.file("photo.jpg"), bytes);
    auto thumb = ImageThumbnail::fromFile(dir.file("photo.jpg"), 480);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 480);
    EXPECT_EQ(thumb->height(), 360);
    EXPECT_TRUE(near(thumb->pixel(20, 180), kRed[0], kRed[1], kRed[2], 12));
    EXPECT_TRUE(near(thumb->pixel(460, 180), kBlue[0], kBlue[1], kBlue[2], 12));
}

TEST(ImageThumbnail, JpegThumbnailIsTurnedUprightByItsExifOrientation) {
    // Stored 1600 × 800, red left, blue right; orientation 6 shows it turned clockwise: red on top.
    TempDir dir;
    writeFile(dir.file("turned.jpg"), jpegBytes(Rgba::halves(1600, 800, kRed, kBlue), 6));
    auto thumb = ImageThumbnail::fromFile(dir.file("turned.jpg"), 480);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 240);
    EXPECT_EQ(thumb->height(), 480);
    EXPECT_TRUE(near(thumb->pixel(120, 20), kRed[0], kRed[1], kRed[2], 12));
    EXPECT_TRUE(near(thumb->pixel(120, 460), kBlue[0], kBlue[1], kBlue[2], 12));
}

TEST(ImageThumbnail, HeicUsesItsEmbeddedThumbnailOnlyWhenItIsLargeEnough) {
    if (!HeifCodec::encoderAvailable(HeifCodec::Compression::hevc)) GTEST_SKIP() << "no HEVC encoder";
    TempDir dir;
    const Rgba red = Rgba::filled(1200, 800, kRed[0], kRed[1], kRed[2]);
    const Rgba blue = Rgba::filled(1200, 800, kBlue[0], kBlue[1], kBlue[2]);

    writeFile(dir.file("big-thumb.heic"), heicWithThumbnail(red, blue, 600));
    auto thumb = ImageThumbnail::fromFile(dir.file("big-thumb.heic"), 480);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 480);
    EXPECT_EQ(thumb->height(), 320);
    EXPECT_TRUE(near(thumb->pixel(240, 160), kBlue[0], kBlue[1], kBlue[2], 16)) << "the embedded thumbnail";
    // The full image is still the primary one.
    auto full = ImageDecoder::decodeFile(dir.file("big-thumb.heic"));
    ASSERT_TRUE(full);
    EXPECT_TRUE(near(full->image.pixel(600, 400), kRed[0], kRed[1], kRed[2], 16));

    // A thumbnail smaller than asked would give a blurry preview: the primary image is read.
    writeFile(dir.file("small-thumb.heic"), heicWithThumbnail(red, blue, 320));
    auto fromPrimary = ImageThumbnail::fromFile(dir.file("small-thumb.heic"), 480);
    ASSERT_TRUE(fromPrimary);
    EXPECT_EQ(longerSide(*fromPrimary), 480);
    EXPECT_TRUE(near(fromPrimary->pixel(240, 160), kRed[0], kRed[1], kRed[2], 16));
}

TEST(ImageThumbnail, UnreadableFilesGiveNothing) {
    TempDir dir;
    EXPECT_FALSE(ImageThumbnail::fromFile(dir.file("missing.png"), 480));
    EXPECT_FALSE(ImageThumbnail::fromFile(dir.write("text.png", "not an image"), 480));
    auto bytes = jpegBytes(Rgba::filled(800, 600, 9, 9, 9));
    bytes.resize(bytes.size() / 3);  // cut short: libjpeg warns and pads, or fails; never crashes
    writeFile(dir.file("short.jpg"), bytes);
    (void)ImageThumbnail::fromFile(dir.file("short.jpg"), 480);
    writeFile(dir.file("ok.png"), pngBytes(Rgba::filled(8, 8, 1, 1, 1)));
    EXPECT_FALSE(ImageThumbnail::fromFile(dir.file("ok.png"), 0));
}

}  // namespace
