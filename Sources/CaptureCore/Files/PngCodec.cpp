#include "CaptureCore/Files/PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/ColorProfiles.h"
#include "CaptureCore/Files/PixelConversion.h"

namespace capture::PngCodec {

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void readBytes(png_structp png, png_bytep out, size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (s->size - s->pos < n) png_error(png, "truncated");
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

void silentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void silentWarning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
};

// Everything between setjmp and the end lives in plain values or in objects owned by the caller,
// so a longjmp out of libpng skips no destructor.
bool readHeader(png_structp png, png_infop info, Source* src, Header* h) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, src, readBytes);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    png_get_IHDR(png, info, &h->width, &h->height, &h->bitDepth, &h->colorType, nullptr, nullptr, nullptr);
    return true;
}

// Every sample layout arrives as 8-bit BGRA (straight alpha). Called where a longjmp is caught.
void requestBGRA(png_structp png, const Header* h) {
    png_set_expand(png);
    png_set_strip_16(png);
    if (h->colorType == PNG_COLOR_TYPE_GRAY || h->colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
}

bool readPixels(png_structp png, png_infop info, const Header* h, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    requestBGRA(png, h);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_read_image(png, rows);
    return true;
}

struct ReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct WriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteGuard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void appendBytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void noFlush(png_structp) {}

struct WriteJob {
    const Image* image;
    int colorType, channels;
    uint32_t ppm;
    int level;
    bool sRGB;
    const std::vector<uint8_t>* icc;
    uint8_t* row;
};

void convertRow(const uint8_t* src, uint8_t* row, int width, int channels) {
    switch (channels) {
        case 1: PixelConversion::unpremultiplyToGray(src, row, size_t(width)); break;
        case 2: PixelConversion::unpremultiplyToGrayAlpha(src, row, size_t(width)); break;
        case 3: PixelConversion::unpremultiplyToRGB(src, row, size_t(width)); break;
        default: PixelConversion::unpremultiplyToRGBA(src, row, size_t(width)); break;
    }
}


bool writeAll(png_structp png, png_infop info, std::vector<uint8_t>* out, const WriteJob* job) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int w = job->image->width(), h = job->image->height();
    png_set_write_fn(png, out, appendBytes, noFlush);
    png_set_IHDR(png, info, w, h, 8, job->colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, job->ppm, job->ppm, PNG_RESOLUTION_METER);
    // A profile libpng finds fault with is dropped (benign error) rather than failing the save.
    png_set_benign_errors(png, 1);
    if (!job->icc->empty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, job->icc->data(),
                     static_cast<png_uint_32>(job->icc->size()));
    else if (job->sRGB)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_compression_level(png, job->level);
    // Both filters are announced before the first row so libpng can switch between them.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        convertRow(job->image->row(y), job->row, w, job->channels);
        png_set_filter(png, PNG_FILTER_TYPE_BASE,
                       prefersSubFilter(job->row, w, job->channels) ? PNG_FILTER_SUB : PNG_FILTER_NONE);
        png_write_row(png, job->row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

// Flat interface rows (most pixels repeat their left neighbour) deflate best unfiltered; rows of
// photographs and gradients need Sub. Deciding per row costs one pass over it, far less than
// libpng's trial of every filter.
namespace {
template <int N>
int repeatsOf(const uint8_t* row, int width) {
    int repeats = 0;
    for (int x = 1; x < width; ++x) repeats += std::memcmp(row + x * N, row + (x - 1) * N, N) == 0;
    return repeats;
}
}  // namespace

bool prefersSubFilter(const uint8_t* row, int width, int channels) {
    int repeats = channels == 1   ? repeatsOf<1>(row, width)
                  : channels == 2 ? repeatsOf<2>(row, width)
                  : channels == 3 ? repeatsOf<3>(row, width)
                                  : repeatsOf<4>(row, width);
    return repeats * 2 < width;
}

uint32_t pixelsPerMeter(double dpi) { return static_cast<uint32_t>(std::lround(dpi / 0.0254)); }

namespace {

// A reader past the header of an image whose size is allowed.
bool openReader(ReadGuard* g, Source* src, Header* h) {
    g->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (!g->png) return false;
    g->info = png_create_info_struct(g->png);
    if (!g->info) return false;
    return readHeader(g->png, g->info, src, h) && imageDimensionsAllowed(h->width, h->height);
}

// Colour space and resolution as the file states them, around decoded pixels.
DecodedImage described(png_structp png, png_infop info, const Header* h, ImageBuffer&& buffer) {
    ColorSpace space = ColorSpace::sRGB();
    png_charp name;
    int compression;
    png_bytep profile;
    png_uint_32 profileLength;
    if (png_get_valid(png, info, PNG_INFO_sRGB)) {
        space = ColorSpace::sRGB();
    } else if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profileLength > 0) {
        space = ColorProfiles::recognize(profile, profileLength);
    } else if (h->colorType == PNG_COLOR_TYPE_GRAY || h->colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        space = ColorSpace::gray();
    }
    DecodedImage out{Image(std::move(buffer), space), std::nullopt, std::nullopt};
    png_uint_32 rx, ry;
    int unit;
    if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER && rx > 0 && ry > 0) {
        out.dpiX = rx * 0.0254;
        out.dpiY = ry * 0.0254;
    }
    return out;
}

// Rows one at a time, each premultiplied and summed into boxes of factor × factor pixels, so the
// full image never exists: a 5K screenshot's preview needs a few rows of memory, not 59 MB.
bool readBoxed(png_structp png, png_infop info, const Header* h, int factor, uint8_t* row, uint32_t* sums,
               ImageBuffer* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Without an alpha channel or a transparent colour every pixel is opaque: nothing to premultiply.
    const bool opaque = !(h->colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS);
    requestBGRA(png, h);
    png_read_update_info(png, info);
    const int width = int(h->width), height = int(h->height), outWidth = out->width();
    const size_t sumCount = size_t(outWidth) * 4;
    int rowsInBand = 0, outY = 0;
    for (int y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        if (!opaque) PixelConversion::premultiplyBGRA(row, size_t(width));
        for (int ox = 0, x = 0; ox < outWidth; ++ox) {
            uint32_t* s = sums + size_t(ox) * 4;
            const int end = std::min(x + factor, width);
            for (; x < end; ++x) {
                const uint8_t* p = row + size_t(x) * 4;
                s[0] += p[0], s[1] += p[1], s[2] += p[2], s[3] += p[3];
            }
        }
        if (++rowsInBand == factor || y == height - 1) {
            uint8_t* dst = out->row(outY++);
            for (int ox = 0; ox < outWidth; ++ox) {
                const uint32_t columns = uint32_t(std::min(factor, width - ox * factor));
                const uint32_t count = columns * uint32_t(rowsInBand), half = count / 2;
                uint32_t* s = sums + size_t(ox) * 4;
                for (int c = 0; c < 4; ++c) dst[ox * 4 + c] = uint8_t((s[c] + half) / count);
            }
            std::fill(sums, sums + sumCount, 0u);
            rowsInBand = 0;
        }
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<DecodedImage> decode(const uint8_t* data, size_t size) {
    ReadGuard g;
    Source src{data, size, 0};
    Header h;
    if (!openReader(&g, &src, &h)) return std::nullopt;

    ImageBuffer buffer(static_cast<int>(h.width), static_cast<int>(h.height));
    std::vector<png_bytep> rows(h.height);
    for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = buffer.row(static_cast<int>(y));
    if (!readPixels(g.png, g.info, &h, rows.data())) return std::nullopt;
    PixelConversion::premultiplyBGRA(buffer.data(), size_t(h.width) * h.height);

    return described(g.png, g.info, &h, std::move(buffer));
}

std::optional<DecodedImage> decodeReduced(const uint8_t* data, size_t size, int longerSide) {
    ReadGuard g;
    Source src{data, size, 0};
    Header h;
    if (!openReader(&g, &src, &h)) return std::nullopt;
    const int factor = longerSide > 0 ? int(std::max(h.width, h.height) / unsigned(longerSide)) : 1;
    // Interlaced rows arrive in passes; small reductions gain nothing: decode whole.
    if (factor < 2 || png_get_interlace_type(g.png, g.info) != PNG_INTERLACE_NONE) return decode(data, size);

    const int width = int(h.width), height = int(h.height);
    const int outWidth = (width + factor - 1) / factor, outHeight = (height + factor - 1) / factor;
    ImageBuffer buffer(outWidth, outHeight);
    std::vector<uint8_t> row(size_t(width) * 4);
    std::vector<uint32_t> sums(size_t(outWidth) * 4);
    if (!readBoxed(g.png, g.info, &h, factor, row.data(), sums.data(), &buffer)) return std::nullopt;
    return described(g.png, g.info, &h, std::move(buffer));
}

std::vector<uint8_t> encode(const Image& image, const Options& options) {
    if (image.isNull()) throw CaptureFileError(CaptureFileError::encodingFailed);
    const int w = image.width(), h = image.height();
    const bool opaque = image.isOpaque();
    const bool gray = PixelConversion::isGrayImage(image);
    const int channels = gray ? (opaque ? 1 : 2) : (opaque ? 3 : 4);
    const int colorType = gray ? (opaque ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_GRAY_ALPHA)
                               : (opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA);

    std::vector<uint8_t> row(size_t(w) * channels);
    std::vector<uint8_t> icc = gray ? std::vector<uint8_t>() : ColorProfiles::profileBytes(image.colorSpace());
    WriteJob job{&image, colorType, channels, pixelsPerMeter(options.dpi), options.compressionLevel,
                 image.colorSpace().kind == ColorSpace::Kind::sRGB, &icc, row.data()};

    WriteGuard g;
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (!g.png) throw CaptureFileError(CaptureFileError::encodingFailed);
    g.info = png_create_info_struct(g.png);
    if (!g.info) throw CaptureFileError(CaptureFileError::encodingFailed);
    std::vector<uint8_t> out;
    out.reserve(size_t(w) * h / 2 + 1024);
    if (!writeAll(g.png, g.info, &out, &job)) throw CaptureFileError(CaptureFileError::encodingFailed);
    return out;
}

}  // namespace capture::PngCodec
