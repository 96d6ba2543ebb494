// Our PNG writer checked by libpng's own reader (never by our decoder alone): every layout it
// chooses reads back to exactly the pixels it was given, including strips joined into one zlib
// stream from several threads, extreme row shapes, translucent palettes and grey.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CaptureCore/Files/Codecs/ColorProfiles.h"
#include "CaptureCore/Files/Codecs/PixelConversion.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/ProcessMemory.h"

using namespace capture;

namespace {

struct Read {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int colorType = -1, bitDepth = 0;
    bool hasTrns = false, hasIccp = false, hasSrgb = false;
    std::vector<uint8_t> rgba;  // straight, row by row
};

// libpng's classic reader with its expansions: palette and tRNS to RGBA, grey to RGB.
Read readWithLibpng(const std::vector<uint8_t>& file) {
    struct Src {
        const std::vector<uint8_t>* bytes;
        size_t pos;
    } src{&file, 8};
    Read r;
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        r.ok = false;
        return r;
    }
    png_set_read_fn(png, &src, [](png_structp p, png_bytep out, size_t n) {
        auto* s = static_cast<Src*>(png_get_io_ptr(p));
        if (s->bytes->size() - s->pos < n) png_error(p, "truncated");
        std::memcpy(out, s->bytes->data() + s->pos, n);
        s->pos += n;
    });
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    r.width = png_get_image_width(png, info);
    r.height = png_get_image_height(png, info);
    r.colorType = png_get_color_type(png, info);
    r.bitDepth = png_get_bit_depth(png, info);
    r.hasTrns = png_get_valid(png, info, PNG_INFO_tRNS);
    r.hasIccp = png_get_valid(png, info, PNG_INFO_iCCP);
    r.hasSrgb = png_get_valid(png, info, PNG_INFO_sRGB);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    r.rgba.resize(size_t(r.width) * r.height * 4);
    rows.resize(r.height);
    for (uint32_t y = 0; y < r.height; ++y) rows[y] = &r.rgba[size_t(y) * r.width * 4];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    r.ok = true;
    return r;
}

std::vector<uint8_t> straightRgba(const Image& image) {
    std::vector<uint8_t> out(size_t(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        PixelConversion::unpremultiplyToRGBA(image.row(y), &out[size_t(y) * image.width() * 4], size_t(image.width()));
    return out;
}

using Paint = std::function<PixelBGRA(int x, int y, std::mt19937& rng)>;

Image make(int w, int h, const Paint& paint, ColorSpace space = ColorSpace::sRGB()) {
    ImageBuffer b(w, h);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            PixelBGRA p = paint(x, y, rng);
            b.setStraightRGBA(x, y, p.r, p.g, p.b, p.a);
        }
    return Image(std::move(b), space);
}

// Straight colours in the PixelBGRA fields, for painting.
PixelBGRA rgba(int r, int g, int b, int a = 255) { return {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)}; }

PixelBGRA noise(std::mt19937& rng, bool alpha) {
    return rgba(int(rng() & 255), int(rng() & 255), int(rng() & 255), alpha ? int(rng() & 255) : 255);
}

// A screen-like mixture: flat panels, a smooth gradient, a noisy photo and anti-aliased edges, so
// that the strips of one image prefer different filters and deflaters.
PixelBGRA mixture(int x, int y, std::mt19937& rng) {
    if (y % 97 < 30) return rgba(236, 236, 240);
    if (x < 300) return rgba(x % 256, (y * 3) % 256, 128);
    if (x < 700) return noise(rng, false);
    return (x + y) % 11 == 0 ? rgba(30, 30, 30) : rgba(250, 250, 250);
}

// libpng's own file of the image's straight samples (RGB or RGBA) at `level`, with every filter
// and its default strategy: what programs that save with libpng write.
std::vector<uint8_t> writeWithLibpng(const Image& image, int level) {
    const bool opaque = image.isOpaque();
    const int channels = opaque ? 3 : 4;
    const size_t stride = size_t(image.width()) * channels;
    std::vector<uint8_t> samples(stride * image.height()), out;
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* row = &samples[stride * y];
        if (opaque) PixelConversion::unpremultiplyToRGB(image.row(y), row, size_t(image.width()));
        else PixelConversion::unpremultiplyToRGBA(image.row(y), row, size_t(image.width()));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, [](png_structp p, png_bytep data, size_t n) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
    }, nullptr);
    png_set_IHDR(png, info, uint32_t(image.width()), uint32_t(image.height()), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y) png_write_row(png, &samples[stride * y]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

TEST(PngWriter, EveryLayoutReadsBackExactlyThroughLibpng) {
    const PixelBGRA four[4] = {rgba(0, 0, 0), rgba(255, 255, 255), rgba(0, 120, 215), rgba(230, 30, 30, 128)};
    struct Case {
        const char* name;
        int w, h;
        Paint paint;
        ColorSpace space;
        int colorType, bitDepth;  // what the file should hold
        int threads = 0;
    } cases[] = {
        {"photo, opaque", 320, 240, [](int, int, std::mt19937& r) { return noise(r, false); }, ColorSpace::sRGB(),
         PNG_COLOR_TYPE_RGB, 8},
        {"partial alpha", 257, 129, [](int, int, std::mt19937& r) { return noise(r, true); }, ColorSpace::sRGB(),
         PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"alpha edges of an icon", 200, 200,
         [](int x, int y, std::mt19937&) {
             int d = (x - 100) * (x - 100) + (y - 100) * (y - 100);
             return rgba(x, y, 255 - x, d < 6400 ? 255 : d < 8100 ? (8100 - d) * 255 / 1700 : 0);
         },
         ColorSpace::sRGB(), PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"grey", 300, 200, [](int x, int y, std::mt19937& r) { int v = (x + y + int(r() % 5)) % 256; return rgba(v, v, v); },
         ColorSpace::gray(), PNG_COLOR_TYPE_GRAY, 8},
        {"black and white", 301, 50, [](int x, int y, std::mt19937&) { int v = (x * y) % 7 < 3 ? 0 : 255; return rgba(v, v, v); },
         ColorSpace::gray(), PNG_COLOR_TYPE_GRAY, 1},
        {"four greys", 299, 50, [](int x, int y, std::mt19937&) { int v = (x + y) % 4 * 85; return rgba(v, v, v); },
         ColorSpace::gray(), PNG_COLOR_TYPE_GRAY, 2},
        {"sixteen greys", 97, 50, [](int x, int y, std::mt19937&) { int v = (x ^ y) % 16 * 17; return rgba(v, v, v); },
         ColorSpace::gray(), PNG_COLOR_TYPE_GRAY, 4},
        {"grey with alpha", 300, 200,
         [](int x, int y, std::mt19937&) { int v = (x * y) % 256; return rgba(v, v, v, (x * 7) % 256); },
         ColorSpace::gray(), PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"two colours", 333, 100, [&](int x, int y, std::mt19937&) { return four[((x / 3) ^ (y / 5)) & 1]; },
         ColorSpace::sRGB(), PNG_COLOR_TYPE_PALETTE, 1},
        {"four colours, one translucent", 301, 150,
         [&](int x, int y, std::mt19937& r) { return (x + y) % 17 == 0 ? four[r() % 4] : four[(x / 40 + y / 30) % 4]; },
         ColorSpace::sRGB(), PNG_COLOR_TYPE_PALETTE, 2},
        {"sixteen colours", 199, 120,
         [](int x, int y, std::mt19937& r) { int c = (x / 13 + y / 7 + int(r() % 2)) % 16; return rgba(c * 16, 255 - c * 9, c * 5, c == 3 ? 0 : 255); },
         ColorSpace::sRGB(), PNG_COLOR_TYPE_PALETTE, 4},
        {"256 colours with alpha", 256, 256,
         [](int x, int y, std::mt19937& r) { int c = (x + y * 3 + int(r() % 3)) % 256; return rgba(c, (c * 7) % 256, 255 - c, c < 40 ? c * 6 : 255); },
         ColorSpace::sRGB(), PNG_COLOR_TYPE_PALETTE, 8},
        {"one row of 16384", 16384, 1, [](int x, int, std::mt19937& r) { return rgba(x % 256, (x >> 6) % 256, int(r() % 256)); },
         ColorSpace::sRGB(), PNG_COLOR_TYPE_RGB, 8},
        {"one column of 16384", 1, 16384, [](int, int y, std::mt19937& r) { return rgba(y % 256, int(r() % 256), (y >> 6) % 256, (y * 5) % 256); },
         ColorSpace::sRGB(), PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"one colour", 1, 16384, [](int, int, std::mt19937&) { return rgba(10, 20, 30); }, ColorSpace::sRGB(),
         PNG_COLOR_TYPE_PALETTE, 1},
        // Under the size that takes the near-optimal parse: its smaller strips, on several threads.
        {"icon-sized art with alpha in strips", 700, 700,
         [](int x, int y, std::mt19937& r) { return rgba(x / 3 + int(r() % 3), y / 3, 128, (x * y) % 255 < 20 ? 0 : 255); },
         ColorSpace::sRGB(), PNG_COLOR_TYPE_RGB_ALPHA, 8, 4},
        // Over 10 MB of rows: many strips, deflated on several threads and joined.
        {"screen in strips", 1400, 1900, mixture, ColorSpace::sRGB(), PNG_COLOR_TYPE_RGB, 8, 6},
        {"screen in strips with alpha", 1200, 1700,
         [](int x, int y, std::mt19937& r) { PixelBGRA p = mixture(x, y, r); p.a = uint8_t(y % 300 < 20 ? x % 256 : 255); return p; },
         ColorSpace::sRGB(), PNG_COLOR_TYPE_RGB_ALPHA, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = make(c.w, c.h, c.paint, c.space);
        PngCodec::Options options;
        options.threads = c.threads;
        const std::vector<uint8_t> file = PngCodec::encode(image, options);
        const Read r = readWithLibpng(file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.width, uint32_t(c.w));
        EXPECT_EQ(r.height, uint32_t(c.h));
        EXPECT_EQ(r.colorType, c.colorType);
        EXPECT_EQ(r.bitDepth, c.bitDepth);
        EXPECT_TRUE(r.rgba == straightRgba(image)) << "pixels differ";

        auto ours = PngCodec::decode(file.data(), file.size());
        ASSERT_TRUE(ours);
        ASSERT_EQ(ours->image.width(), c.w);
        bool same = true;
        for (int y = 0; y < c.h && same; ++y)
            same = std::memcmp(ours->image.row(y), image.row(y), size_t(c.w) * 4) == 0;
        EXPECT_TRUE(same) << "premultiplied pixels differ after our own read";
    }
}

TEST(PngWriter, TheNumberOfThreadsChangesNeitherPixelsNorValidity) {
    const Image image = make(1500, 1500, mixture);
    const std::vector<uint8_t> want = straightRgba(image);
    for (int threads : {1, 2, 5, 16}) {
        SCOPED_TRACE(threads);
        PngCodec::Options options;
        options.threads = threads;
        const Read r = readWithLibpng(PngCodec::encode(image, options));
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.rgba == want);
    }
}

TEST(PngWriter, FewColoursGiveAPaletteFileSmallerThanTrueColour) {
    // A terminal: two colours of text on a background, the shape of many captures.
    const Image image = make(800, 600, [](int x, int y, std::mt19937&) {
        bool ink = (y % 16 < 12) && ((x * 7 + y * 3) % 9 < 3) && (x / 8) % 10 != 9;
        return ink ? ((y / 16) % 3 == 0 ? rgba(80, 250, 123) : rgba(248, 248, 242)) : rgba(40, 42, 54);
    });
    const std::vector<uint8_t> file = PngCodec::encode(image);
    const Read r = readWithLibpng(file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(r.bitDepth, 2);
    EXPECT_FALSE(r.hasTrns) << "an opaque palette needs no tRNS";
    EXPECT_TRUE(r.rgba == straightRgba(image));
}

TEST(PngWriter, ProfilesAndResolutionAreTaggedAsBefore) {
    const Paint paint = [](int x, int y, std::mt19937&) { return rgba(x * 4, y * 4, 90); };
    struct Case {
        const char* name;
        ColorSpace space;
        bool iccp, srgb;
        ColorSpace::Kind readBack;
    } cases[] = {
        {"sRGB", ColorSpace::sRGB(), false, true, ColorSpace::Kind::sRGB},
        {"Display P3", ColorSpace::displayP3(), true, false, ColorSpace::Kind::displayP3},
        // A profile whose header disagrees with its length is dropped, not written broken.
        {"broken profile", ColorSpace::fromICC(std::vector<uint8_t>(200, 7)), false, false, ColorSpace::Kind::sRGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = make(64, 64, paint, c.space);
        PngCodec::Options options;
        options.dpi = 144;
        const std::vector<uint8_t> file = PngCodec::encode(image, options);
        const Read r = readWithLibpng(file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.hasIccp, c.iccp);
        EXPECT_EQ(r.hasSrgb, c.srgb);
        auto back = PngCodec::decode(file.data(), file.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->image.colorSpace().kind, c.readBack);
        ASSERT_TRUE(back->dpiX);
        EXPECT_NEAR(*back->dpiX, 144, 0.01);
    }
}

// The run-length candidate is skipped when its bound says it cannot win, so the bound must never
// exceed what zlib's run-length deflate really takes, on any kind of filtered rows.
TEST(PngWriter, TheRunLengthBoundNeverExceedsZlibsRunLengthStream) {
    std::mt19937 random(11);
    auto rle = [](const std::vector<uint8_t>& in) {
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -15, 9, Z_RLE);
        std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = uInt(in.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        const size_t n = z.total_out;
        deflateEnd(&z);
        return n;
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    std::vector<uint8_t> noise(200000), small(300000), runs(300000), sparse(400000), one(70000, 7);
    for (auto& v : noise) v = uint8_t(random());
    for (auto& v : small) v = uint8_t(random() % 4);  // filtered gradient: a few small values
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = uint8_t((i / 700) % 5 ? 0 : random() % 256);
    for (auto& v : sparse) v = random() % 40 ? 0 : uint8_t(random());  // filtered terminal text
    inputs = {{"noise", noise}, {"small values", small}, {"runs", runs}, {"sparse", sparse}, {"one value", one},
              {"three bytes", {1, 1, 1}}};
    for (const auto& [name, data] : inputs) {
        SCOPED_TRACE(name);
        const size_t bound = PngCodec::runLengthLowerBound(data.data(), data.size());
        const size_t actual = rle(data);
        EXPECT_LE(bound, actual);
        // A bound far below the real size would prune nothing: within a fifth of it here.
        if (actual > 1000) {
            EXPECT_GT(bound, actual * 4 / 5);
        }
    }
}

// The deflaters kept for the next save go when the process falls idle, and a save after that
// makes them again and writes the same file.
TEST(PngWriter, TheKeptDeflatersGoWhenTheProcessFallsIdle) {
    const Image image = make(1500, 1500, mixture);
    PngCodec::Options options;
    options.threads = 4;
    const std::vector<uint8_t> first = PngCodec::encode(image, options);
    EXPECT_GE(PngCodec::keptWorkers(), 1u);
    ProcessMemory::releaseFreed();
    EXPECT_EQ(PngCodec::keptWorkers(), 0u);
    EXPECT_EQ(PngCodec::encode(image, options), first);
    EXPECT_GE(PngCodec::keptWorkers(), 1u);
}

// Below two megapixels a save can afford the near-optimal parse: the kinds of small image on which
// a fast parse loses to libpng's best level (dithered gradients, art with soft alpha) come out no
// larger than libpng level 9, and still read back exactly.
TEST(PngWriter, SmallImagesAreNoLargerThanLibpngsBestLevel) {
    struct Case {
        const char* name;
        int w, h;
        Paint paint;
    } cases[] = {
        {"dithered gradient", 640, 400,
         [](int x, int y, std::mt19937& r) { return rgba(40 + x / 5 + int(r() % 3), 60 + y / 4 + int(r() % 3), 200 - x / 8); }},
        {"art with a soft alpha edge", 512, 512,
         [](int x, int y, std::mt19937& r) {
             const int d = (x - 256) * (x - 256) + (y - 256) * (y - 256);
             const int a = d < 200 * 200 ? 255 : d < 250 * 250 ? 255 - (d - 200 * 200) * 255 / (250 * 250 - 200 * 200) : 0;
             return rgba(x / 2 + int(r() % 4), 255 - y / 2, (x + y) / 4 + int(r() % 2), a);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = make(c.w, c.h, c.paint);
        ASSERT_LT(int64_t(c.w) * c.h, PngCodec::kSmallImagePixels);
        const std::vector<uint8_t> ours = PngCodec::encode(image);
        const std::vector<uint8_t> best = writeWithLibpng(image, 9);
        EXPECT_LE(ours.size(), best.size());
        const Read r = readWithLibpng(ours);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.rgba == straightRgba(image));
    }
}

// A near-optimal deflater is some 9 MB: after a small image's save on many threads only a couple
// stay kept for the next save, not one per thread; the save after it writes the same file.
TEST(PngWriter, OnlyAFewNearOptimalDeflatersAreKept) {
    const Image image = make(900, 900, [](int x, int y, std::mt19937& r) { return rgba(x / 4 + int(r() % 3), y / 4, 90); });
    ASSERT_LT(int64_t(image.width()) * image.height(), PngCodec::kSmallImagePixels);
    ProcessMemory::releaseFreed();
    PngCodec::Options options;
    options.threads = 8;
    const std::vector<uint8_t> first = PngCodec::encode(image, options);
    EXPECT_GE(PngCodec::keptWorkers(), 1u);
    EXPECT_LE(PngCodec::keptWorkers(), 2u);
    EXPECT_EQ(PngCodec::encode(image, options), first);
    EXPECT_LE(PngCodec::keptWorkers(), 2u);
}
