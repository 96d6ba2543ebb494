#include "CaptureCore/Files/PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <algorithm>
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

bool readPixels(png_structp png, png_infop info, const Header* h, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_expand(png);
    png_set_strip_16(png);
    if (h->colorType == PNG_COLOR_TYPE_GRAY || h->colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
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

// Whether the file's image data could decompress to the rows its header declares. Deflate never
// expands a byte to more than 1032, so IDAT chunks that are too short for that are refused before
// a canvas of the declared size is made.
bool imageDataCanHold(const uint8_t* data, size_t size, const Header& h) {
    static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const int channels = h.colorType >= 0 && h.colorType < 7 ? kChannels[h.colorType] : 0;
    if (channels == 0) return false;
    const uint64_t rowBytes = (uint64_t(h.width) * uint64_t(h.bitDepth) * uint64_t(channels) + 7) / 8;
    const uint64_t rawBytes = uint64_t(h.height) * (1 + rowBytes);
    uint64_t idat = 0;
    for (size_t pos = 8; pos + 8 <= size;) {
        const uint32_t length = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 |
                                data[pos + 3];
        const size_t present = std::min<size_t>(length, size - pos - 8);
        if (std::memcmp(data + pos + 4, "IDAT", 4) == 0) idat += present;
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0 || present < length) break;
        pos += 12 + size_t(length);
    }
    return idat * 1032 + 1024 >= rawBytes;
}

uint32_t pixelsPerMeter(double dpi) { return static_cast<uint32_t>(std::lround(dpi / 0.0254)); }

std::optional<DecodedImage> decode(const uint8_t* data, size_t size) {
    ReadGuard g;
    g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (!g.png) return std::nullopt;
    g.info = png_create_info_struct(g.png);
    if (!g.info) return std::nullopt;
    Source src{data, size, 0};
    Header h;
    if (!readHeader(g.png, g.info, &src, &h)) return std::nullopt;
    if (!imageDimensionsAllowed(h.width, h.height) || !imageDataCanHold(data, size, h)) return std::nullopt;

    ImageBuffer buffer(static_cast<int>(h.width), static_cast<int>(h.height));
    std::vector<png_bytep> rows(h.height);
    for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = buffer.row(static_cast<int>(y));
    if (!readPixels(g.png, g.info, &h, rows.data())) return std::nullopt;
    PixelConversion::premultiplyBGRA(buffer.data(), size_t(h.width) * h.height);

    ColorSpace space = ColorSpace::sRGB();
    png_charp name;
    int compression;
    png_bytep profile;
    png_uint_32 profileLength;
    if (png_get_valid(g.png, g.info, PNG_INFO_sRGB)) {
        space = ColorSpace::sRGB();
    } else if (png_get_iCCP(g.png, g.info, &name, &compression, &profile, &profileLength) && profileLength > 0) {
        space = ColorProfiles::recognize(profile, profileLength);
    } else if (h.colorType == PNG_COLOR_TYPE_GRAY || h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        space = ColorSpace::gray();
    }

    DecodedImage out{Image(std::move(buffer), space), std::nullopt, std::nullopt};
    png_uint_32 rx, ry;
    int unit;
    if (png_get_pHYs(g.png, g.info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER && rx > 0 && ry > 0) {
        out.dpiX = rx * 0.0254;
        out.dpiY = ry * 0.0254;
    }
    return out;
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
