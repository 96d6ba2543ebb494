#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "Fixtures.h"

using namespace capture;
using namespace capture::test;

namespace {

struct Written {
    bool alpha;
    int filters;           // PNG_FILTER_… mask the writer may choose from
    size_t idatBytes;      // the writer's buffer: smaller splits the data into more IDAT chunks
    bool interlaced;
    const char* name;
};

void append(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Pixels every filter predicts differently: gradients, a noisy band, alpha that varies.
Rgba busyPicture(int w, int h, bool alpha) {
    Rgba rgba = Rgba::filled(w, h, 0, 0, 0);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const bool band = y > h / 3 && y < 2 * h / 3;
            rgba.set(x, y, uint8_t(x * 7 + y), uint8_t(band ? noise >> 16 : y * 5), uint8_t(255 - x * 3),
                     alpha ? uint8_t(x * 11 + y * 3) : 255);
        }
    return rgba;
}

std::vector<uint8_t> written(const Rgba& rgba, const Written& how) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed");
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, uint32_t(rgba.width), uint32_t(rgba.height), 8,
                 how.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 how.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, how.filters);
    png_set_compression_buffer_size(png, how.idatBytes);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    const size_t channels = how.alpha ? 4 : 3;
    std::vector<uint8_t> row(size_t(rgba.width) * channels);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < rgba.height; ++y) {
            for (int x = 0; x < rgba.width; ++x)
                std::memcpy(&row[size_t(x) * channels], &rgba.pixels[(size_t(y) * size_t(rgba.width) + size_t(x)) * 4],
                            channels);
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void expectSamePixels(const Image& got, const Image& want, const std::string& name) {
    ASSERT_EQ(got.width(), want.width()) << name;
    ASSERT_EQ(got.height(), want.height()) << name;
    for (int y = 0; y < want.height(); ++y)
        ASSERT_EQ(std::memcmp(got.row(y), want.row(y), size_t(want.width()) * 4), 0) << name << ", row " << y;
}

}  // namespace

// Every row filter, both layouts screenshots use, data split over many chunks, and an interlaced
// file (read by the general path) all come back as the pixels written.
TEST(PngDecode, EveryFilterAndLayoutReadsBackThePixelsWritten) {
    const Written cases[] = {
        {false, PNG_FILTER_NONE, 8192, false, "RGB, no filter"},
        {false, PNG_FILTER_SUB, 8192, false, "RGB, sub"},
        {false, PNG_FILTER_UP, 8192, false, "RGB, up"},
        {false, PNG_FILTER_AVG, 8192, false, "RGB, average"},
        {false, PNG_FILTER_PAETH, 8192, false, "RGB, Paeth"},
        {false, PNG_ALL_FILTERS, 64, false, "RGB, filters mixed, small chunks"},
        {true, PNG_FILTER_SUB, 8192, false, "RGBA, sub"},
        {true, PNG_FILTER_AVG, 8192, false, "RGBA, average"},
        {true, PNG_FILTER_PAETH, 8192, false, "RGBA, Paeth"},
        {true, PNG_ALL_FILTERS, 64, false, "RGBA, filters mixed, small chunks"},
        {true, PNG_ALL_FILTERS, 8192, true, "RGBA, interlaced"},
    };
    for (const Written& how : cases) {
        const Rgba rgba = busyPicture(37, 29, how.alpha);
        const std::vector<uint8_t> file = written(rgba, how);
        const auto decoded = PngCodec::decode(file.data(), file.size());
        ASSERT_TRUE(decoded) << how.name;
        expectSamePixels(decoded->image, toImage(rgba), how.name);
        EXPECT_EQ(decoded->image.isOpaque(), !how.alpha) << how.name;
    }
}

// A damaged file is refused as before, whichever path would have read it.
TEST(PngDecode, DamagedImageDataIsRefused) {
    const Rgba rgba = busyPicture(37, 29, false);
    const std::vector<uint8_t> good = written(rgba, {false, PNG_ALL_FILTERS, 8192, false, "good"});
    size_t idat = 0;
    for (size_t i = 8; i + 8 < good.size(); ++i)
        if (std::memcmp(&good[i], "IDAT", 4) == 0) {
            idat = i;
            break;
        }
    ASSERT_GT(idat, 0u);

    std::vector<uint8_t> flipped = good;
    flipped[idat + 20] ^= 0x40;  // a compressed byte: the chunk's checksum no longer matches
    EXPECT_FALSE(PngCodec::decode(flipped.data(), flipped.size()));

    std::vector<uint8_t> cut(good.begin(), good.begin() + long(idat + 30));  // the data ends early
    EXPECT_FALSE(PngCodec::decode(cut.data(), cut.size()));
}
