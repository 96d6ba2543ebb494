#include "CaptureCore/Files/Codecs/PngCodec.h"

#include "CaptureCore/Shared/ProcessMemory.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <atomic>
#include <cmath>
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ColorProfiles.h"
#include "CaptureCore/Files/Codecs/DeflateBlocks.h"
#include "CaptureCore/Files/Codecs/PixelConversion.h"
#include "CaptureCore/Shared/HelperThreads.h"

namespace capture::PngCodec {

namespace {

// The most one ancillary chunk may take in memory.
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1000 * 1000;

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
    // libpng's own limit stays above ours: the header is read whole and imageDimensionsAllowed()
    // refuses a size beyond ours before a pixel is allocated, which lets the caller say that the
    // image is too large rather than unreadable.
    png_set_user_limits(png, 16 * kMaxImageSide, 16 * kMaxImageSide);
    // A chunk's length is trusted by the reader before its bytes arrive: a few bytes claiming a
    // 1.6 GB text chunk were a 1.6 GB allocation. Text is never read here, so its chunks are
    // skipped as they stream past, and what a kept chunk (the colour profile) may unpack to has
    // a ceiling.
    static const png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, 3);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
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

// Without an alpha channel or a transparent colour every pixel is opaque: nothing to premultiply.
bool allOpaque(png_structp png, png_infop info, const Header* h) {
    return !(h->colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS);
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

}  // namespace

uint32_t pixelsPerMeter(double dpi) { return static_cast<uint32_t>(std::lround(dpi / 0.0254)); }

namespace {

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

// A reader past the header of an image whose size is allowed and whose data could hold it.
bool openReader(ReadGuard* g, Source* src, Header* h, int64_t maxPixels = kMaxImagePixels) {
    g->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (!g->png) return false;
    g->info = png_create_info_struct(g->png);
    if (!g->info) return false;
    return readHeader(g->png, g->info, src, h) && imageDimensionsAllowed(h->width, h->height, maxPixels) &&
           imageDataCanHold(src->data, src->size, *h);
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
    const bool opaque = allOpaque(png, info, h);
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

// The raw rows of an image read at once with libdeflate, which inflates a screenshot's long runs
// several times faster than zlib row by row. Only the plain layouts screenshots use (8-bit RGB or
// RGBA, not interlaced, no transparent colour) and only when the raw rows fit in a bounded scratch
// buffer; anything else, and any fault (a damaged chunk, data too short, too long or not deflate,
// an unknown filter), leaves the file to libpng, which then words the failure as it always has.
constexpr uint64_t kMaxDirectRawBytes = uint64_t(16) << 20;

uint32_t bigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

bool decodedDirectly(const uint8_t* data, size_t size, png_structp png, png_infop info, const Header& h,
                     ImageBuffer* out) {
    if (h.bitDepth != 8 || (h.colorType != PNG_COLOR_TYPE_RGB && h.colorType != PNG_COLOR_TYPE_RGB_ALPHA) ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || png_get_valid(png, info, PNG_INFO_tRNS))
        return false;
    const size_t channels = h.colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    const size_t rowBytes = size_t(h.width) * channels, stride = rowBytes + 1;
    const uint64_t rawBytes = uint64_t(h.height) * stride;
    if (rawBytes > kMaxDirectRawBytes) return false;

    // The image data: every IDAT chunk, consecutive, each with its checksum intact.
    std::vector<uint8_t> compressed;
    bool inData = false;
    for (size_t pos = 8; pos + 12 <= size;) {
        const uint32_t length = bigEndian(data + pos);
        if (length > size - pos - 12) return false;
        const bool idat = std::memcmp(data + pos + 4, "IDAT", 4) == 0;
        if (idat) {
            if (bigEndian(data + pos + 8 + length) != libdeflate_crc32(0, data + pos + 4, size_t(length) + 4))
                return false;
            compressed.insert(compressed.end(), data + pos + 8, data + pos + 8 + length);
            inData = true;
        } else if (inData) {
            break;
        }
        pos += 12 + size_t(length);
    }
    if (compressed.empty()) return false;

    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[size_t(rawBytes)]);
    if (!raw) return false;
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    std::unique_ptr<libdeflate_decompressor, Free> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return false;
    size_t produced = 0;
    if (libdeflate_zlib_decompress(inflater.get(), compressed.data(), compressed.size(), raw.get(), size_t(rawBytes),
                                   &produced) != LIBDEFLATE_SUCCESS ||
        produced != rawBytes)
        return false;

    // Filters undone in place, each row against the one above as already restored.
    const size_t bpp = channels;
    for (size_t y = 0; y < h.height; ++y) {
        uint8_t* row = raw.get() + y * stride;
        const uint8_t filter = row[0];
        uint8_t* cur = row + 1;
        const uint8_t* up = y > 0 ? cur - stride : nullptr;
        switch (filter) {
        case 0:
            break;
        case 1:
            for (size_t i = bpp; i < rowBytes; ++i) cur[i] = uint8_t(cur[i] + cur[i - bpp]);
            break;
        case 2:
            if (up)
                for (size_t i = 0; i < rowBytes; ++i) cur[i] = uint8_t(cur[i] + up[i]);
            break;
        case 3:
            for (size_t i = 0; i < rowBytes; ++i) {
                const int left = i >= bpp ? cur[i - bpp] : 0, above = up ? up[i] : 0;
                cur[i] = uint8_t(cur[i] + ((left + above) >> 1));
            }
            break;
        case 4:
            for (size_t i = 0; i < rowBytes; ++i) {
                const int left = i >= bpp ? cur[i - bpp] : 0, above = up ? up[i] : 0;
                const int corner = up && i >= bpp ? up[i - bpp] : 0;
                cur[i] = uint8_t(cur[i] + paeth(left, above, corner));
            }
            break;
        default:
            return false;
        }
    }
    for (size_t y = 0; y < h.height; ++y) {
        const uint8_t* src = raw.get() + y * stride + 1;
        uint8_t* dst = out->row(int(y));
        for (size_t x = 0; x < h.width; ++x, src += channels, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = channels == 4 ? src[3] : 0xFF;
        }
    }
    return true;
}

}  // namespace

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels) {
    ReadGuard g;
    Source src{data, size, 0};
    Header h;
    if (!openReader(&g, &src, &h, maxPixels)) return std::nullopt;

    // The reader writes every byte of every row, or the buffer is dropped with the failure.
    ImageBuffer buffer = ImageBuffer::uninitialised(static_cast<int>(h.width), static_cast<int>(h.height));
    std::vector<png_bytep> rows(h.height);
    for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = buffer.row(static_cast<int>(y));
    // Asked before the transformations, which may change what the reader reports.
    const bool opaque = allOpaque(g.png, g.info, &h);
    if (!decodedDirectly(data, size, g.png, g.info, h, &buffer) && !readPixels(g.png, g.info, &h, rows.data()))
        return std::nullopt;
    if (!opaque) PixelConversion::premultiplyBGRA(buffer.data(), size_t(h.width) * h.height);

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

// ---- Writing ----------------------------------------------------------------------------------

namespace {

// Bytes filtered between checks of whether a filter can still win.
constexpr size_t kFilterChunk = 2048;

// libpng's estimate of how well bytes deflate: the sum of their magnitudes as signed bytes.
inline uint32_t costOf(const uint8_t* v, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += uint8_t(std::abs(int(int8_t(v[i]))));
    return sum;
}

// Applies filter `Type` to `row` into `out` and returns the cost of the result, giving up (with a
// cost above `limit`) as soon as it cannot win. Plain loops over a chunk, so the compiler
// vectorises them.
template <int Type>
uint32_t applyFilter(const uint8_t* row, const uint8_t* up, size_t stride, size_t bpp, uint8_t* out, uint32_t limit) {
    uint32_t sum = 0;
    for (size_t from = 0; from < stride; from += kFilterChunk) {
        const size_t to = std::min(stride, from + kFilterChunk);
        size_t i = from;
        for (; i < to && i < bpp; ++i) {
            if constexpr (Type <= 1) out[i] = row[i];
            else if constexpr (Type == 3) out[i] = uint8_t(row[i] - (up[i] >> 1));
            else out[i] = uint8_t(row[i] - up[i]);
        }
        if constexpr (Type == 0) {
            for (; i < to; ++i) out[i] = row[i];
        } else if constexpr (Type == 1) {
            for (; i < to; ++i) out[i] = uint8_t(row[i] - row[i - bpp]);
        } else if constexpr (Type == 2) {
            for (; i < to; ++i) out[i] = uint8_t(row[i] - up[i]);
        } else if constexpr (Type == 3) {
            for (; i < to; ++i) out[i] = uint8_t(row[i] - ((row[i - bpp] + up[i]) >> 1));
        } else {
            for (; i < to; ++i) {
                const int a = row[i - bpp], b = up[i], c = up[i - bpp];
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                out[i] = uint8_t(row[i] - (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
            }
        }
        sum += costOf(out + from, to - from);
        if (sum > limit) return sum;
    }
    return sum;
}

}  // namespace

void filterRow(const uint8_t* row, const uint8_t* previous, size_t stride, int bytesPerPixel, uint8_t* out) {
    const size_t bpp = size_t(std::max(bytesPerPixel, 1));
    thread_local std::vector<uint8_t> trials;
    if (trials.size() < stride) trials.resize(stride);
    uint8_t* best = out + 1;
    uint8_t* trial = trials.data();
    uint32_t bestCost = applyFilter<0>(row, previous, stride, bpp, best, UINT32_MAX);
    out[0] = 0;
    auto consider = [&](int type, uint32_t c) {
        if (c >= bestCost) return;
        bestCost = c;
        out[0] = uint8_t(type);
        std::swap(best, trial);  // the loser's buffer takes the next trial
    };
    consider(1, applyFilter<1>(row, previous, stride, bpp, trial, bestCost));
    // On the first row Up is None, Average a half-Sub and Paeth Sub: only those two are tried.
    if (previous) {
        consider(2, applyFilter<2>(row, previous, stride, bpp, trial, bestCost));
        consider(3, applyFilter<3>(row, previous, stride, bpp, trial, bestCost));
        consider(4, applyFilter<4>(row, previous, stride, bpp, trial, bestCost));
    }
    if (best != out + 1) std::memcpy(out + 1, best, stride);
}

// The symbols zlib's run-length parse makes (a literal, or a run of 3…258 copies of the byte
// before), in its blocks of 32767 symbols, each block costing at least its symbols' entropy (no
// prefix code does better), plus the length codes' extra bits and one bit per run for the distance.
size_t runLengthLowerBound(const uint8_t* data, size_t size) {
    constexpr size_t kBlockSymbols = 32767;
    static const std::array<float, kBlockSymbols + 1> log2Table = [] {
        std::array<float, kBlockSymbols + 1> t{};
        for (size_t i = 1; i < t.size(); ++i) t[i] = float(std::log2(double(i)));
        return t;
    }();
    auto lengthCode = [](size_t length, int* extra) {  // 3…258 to the symbol's index past 256
        static constexpr uint16_t kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr uint8_t kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        int c = 28;
        while (kBase[c] > length) --c;
        *extra = kExtra[c];
        return c;
    };
    double bits = 0;
    uint32_t counts[286];
    size_t symbols = 0;
    double extraBits = 0;
    auto closeBlock = [&] {
        ++counts[256];  // its end code
        double h = 0;
        for (uint32_t c : counts)
            if (c) h += double(c) * (log2Table[std::min<size_t>(symbols + 1, kBlockSymbols)] - log2Table[c]);
        bits += h + extraBits;
        std::fill(std::begin(counts), std::end(counts), 0u);
        symbols = 0;
        extraBits = 0;
    };
    std::fill(std::begin(counts), std::end(counts), 0u);
    for (size_t i = 0; i < size;) {
        size_t run = 0;
        if (i > 0 && size - i >= 3) {
            const uint8_t prev = data[i - 1];
            const size_t limit = std::min<size_t>(258, size - i);
            while (run < limit && data[i + run] == prev) ++run;
            if (run < 3) run = 0;
        }
        if (run) {
            int extra = 0;
            ++counts[257 + lengthCode(run, &extra)];
            extraBits += extra + 1;
            i += run;
        } else {
            ++counts[data[i]];
            ++i;
        }
        if (++symbols == kBlockSymbols) closeBlock();
    }
    closeBlock();
    return size_t(bits / 8);
}

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Rows are deflated in strips of at least this many bytes, so that the few hundred bytes each
// strip loses by starting without a history stay a small share of it.
constexpr size_t kMinStripBytes = size_t(1) << 18;
// The near-optimal parse takes five to ten times as long per byte, so its strips are smaller to
// keep every thread busy on an icon or a window; the matches they lose at their edges make the
// file 1-2.5 % larger than 256 KB strips would.
constexpr size_t kMinSlowStripBytes = size_t(1) << 16;
constexpr int kFirstNearOptimalLevel = 10;
constexpr size_t kKeptNearOptimal = 2;
constexpr size_t kMaxChunk = size_t(1) << 20;
// Rows (in true colour) on which a large image of at most 256 colours tries both layouts.
constexpr size_t kLayoutSampleBytes = size_t(1) << 20;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

void chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    put32(out, uint32_t(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    put32(out, libdeflate_crc32(0, out.data() + start, size + 4));
}

struct Compressor {
    libdeflate_compressor* c;
    explicit Compressor(int level) : c(libdeflate_alloc_compressor(std::clamp(level, 1, 12))) {
        if (!c) throw std::bad_alloc();
    }
    ~Compressor() { libdeflate_free_compressor(c); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

// The sample layout of the file and how to make one of its rows (unfiltered) from the image.
struct Layout {
    uint8_t colorType = 0, bitDepth = 8;
    int bytesPerPixel = 1;  // for the filters: whole bytes, at least 1
    size_t stride = 0;
    bool filtered = true;   // false: every row "None" (palette rows, where filters rarely help)
    std::function<void(int y, uint8_t* row)> row;
};

// Where the last block of a strip's deflate stream begins and where the stream ends, in bits:
// libdeflate does not report them.
bool locateEnd(const std::vector<uint8_t>& stream, size_t* lastHeaderBit, size_t* endBit) {
    DeflateBlocks::End end;
    if (!DeflateBlocks::locateEnd(stream.data(), stream.size(), &end)) return false;
    *lastHeaderBit = end.lastHeaderBit;
    *endBit = end.endBit;
    return true;
}

struct Strip {
    int y0 = 0, y1 = 0;
    size_t rawBytes = 0;
    uint32_t adler = 1;
    std::vector<uint8_t> deflated;
    size_t lastHeaderBit = 0, endBit = 0;
};

// Matches of distance 1 only (runs of equal bytes). On filtered photographs and smooth gradients
// this often beats libdeflate's full match search, whose short far matches cost more there than
// the literals they replace; each strip keeps whichever came out smaller.
// A worker's buffers, kept across its strips and never zero-filled: each strip overwrites what it uses.
struct Scratch {
    struct Bytes {
        std::unique_ptr<uint8_t[]> data;
        size_t capacity = 0;
        uint8_t* ensure(size_t n) {
            if (capacity < n) data.reset(new uint8_t[capacity = n]);
            return data.get();
        }
    } filtered, deflated, runs;
    std::vector<uint8_t> above, current;
};

// A worker's compressor and buffers, kept for the next save: made afresh for every save on every
// thread, their memory costs more page faults (and, freed again, cross-thread TLB flushes) than a
// 2 MP image takes to deflate. At most one per hardware thread is kept, buffers up to 1 MB (and
// at most two near-optimal ones, see giveBack).
struct Worker {
    int level;
    Compressor compressor;
    Scratch scratch;
    explicit Worker(int l) : level(l), compressor(l) {}
};

class WorkerCache {
public:
    std::unique_ptr<Worker> take(int level) {
        {
            std::lock_guard guard(lock_);
            for (auto it = idle_.begin(); it != idle_.end(); ++it)
                if ((*it)->level == level) {
                    std::unique_ptr<Worker> w = std::move(*it);
                    idle_.erase(it);
                    return w;
                }
        }
        return std::make_unique<Worker>(level);
    }
    void giveBack(std::unique_ptr<Worker> w) {
        constexpr size_t kKeptBytes = size_t(1) << 20;
        for (Scratch::Bytes* b : {&w->scratch.filtered, &w->scratch.deflated, &w->scratch.runs})
            if (b->capacity > kKeptBytes) b->data.reset(), b->capacity = 0;
        std::unique_ptr<Worker> gone;  // freed after the lock
        std::lock_guard guard(lock_);
        // A near-optimal compressor is 9 MB, some 4 MB of it touched by a strip: one per thread
        // kept would hold 60 MB after an icon's save. Only a few are; the others are made for
        // each strip, whose page faults cost well under its deflate time at that level.
        if (w->level >= kFirstNearOptimalLevel &&
            size_t(std::count_if(idle_.begin(), idle_.end(), [](const auto& k) {
                return k->level >= kFirstNearOptimalLevel;
            })) >= kKeptNearOptimal) {
            gone = std::move(w);
            return;
        }
        // Full: the longest idle goes, so that saves at another level find theirs kept too.
        if (idle_.size() >= std::max(1u, std::thread::hardware_concurrency())) {
            gone = std::move(idle_.front());
            idle_.erase(idle_.begin());
        }
        idle_.push_back(std::move(w));
    }

    // The workers' compressors and buffers (up to some 3 MB each, one per hardware thread) go when
    // the process falls idle; the next save makes them again.
    void clear() {
        std::vector<std::unique_ptr<Worker>> gone;
        std::lock_guard guard(lock_);
        gone.swap(idle_);
    }
    size_t kept() {
        std::lock_guard guard(lock_);
        return idle_.size();
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<Worker>> idle_;
};

WorkerCache& workerCache() {
    // Made afresh in a forked child: a helper of the parent may have held its lock at the fork.
    static std::atomic<WorkerCache*> cache{new WorkerCache()};  // lives for the whole process
    static std::atomic<uint64_t> madeAt{0};
    if (madeAt.load() != HelperThreads::forkGeneration()) {
        cache = new WorkerCache();
        madeAt = HelperThreads::forkGeneration();
    }
    static std::once_flag released;
    std::call_once(released, [] { ProcessMemory::addIdleRelease([] { workerCache().clear(); }); });
    return *cache.load();
}

// The run-length stream of `data`, or 0 once it has come out longer than `toBeat` bytes (the
// other deflater's result), when it can no longer win. zlib's output does not depend on how its
// input is handed over, so reading in pieces changes no byte.
size_t runLengths(const uint8_t* data, size_t size, size_t toBeat, Scratch::Bytes& out) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 9, Z_RLE) != Z_OK) throw std::bad_alloc();
    const size_t bound = deflateBound(&z, uLong(size));
    z.next_out = out.ensure(bound);
    z.avail_out = uInt(bound);
    constexpr size_t kPiece = size_t(32) << 10;
    int ret = Z_OK;
    for (size_t at = 0; ret == Z_OK;) {
        const size_t piece = std::min(kPiece, size - at);
        z.next_in = const_cast<Bytef*>(data + at);
        z.avail_in = uInt(piece);
        at += piece;
        ret = deflate(&z, at == size ? Z_FINISH : Z_NO_FLUSH);
        if (z.total_out >= toBeat) break;
    }
    const size_t n = z.total_out;
    deflateEnd(&z);
    return ret == Z_STREAM_END && n < toBeat ? n : 0;
}

void deflateStrip(const Layout& layout, Strip& strip, bool last, libdeflate_compressor* c, Scratch& scratch) {
    const size_t stride = layout.stride;
    const size_t size = (stride + 1) * size_t(strip.y1 - strip.y0);
    uint8_t* filtered = scratch.filtered.ensure(size);
    scratch.above.resize(stride);
    scratch.current.resize(stride);
    if (layout.filtered && strip.y0 > 0) layout.row(strip.y0 - 1, scratch.above.data());
    for (int y = strip.y0; y < strip.y1; ++y) {
        uint8_t* out = filtered + (stride + 1) * size_t(y - strip.y0);
        if (layout.filtered) {
            layout.row(y, scratch.current.data());
            filterRow(scratch.current.data(), y > 0 ? scratch.above.data() : nullptr, stride, layout.bytesPerPixel,
                      out);
            scratch.above.swap(scratch.current);
        } else {
            out[0] = 0;
            layout.row(y, out + 1);
        }
    }
    strip.rawBytes = size;
    strip.adler = libdeflate_adler32(1, filtered, size);
    const size_t bound = libdeflate_deflate_compress_bound(c, size);
    size_t n = libdeflate_deflate_compress(c, filtered, size, scratch.deflated.ensure(bound), bound);
    if (n == 0) throw CaptureFileError(CaptureFileError::encodingFailed);
    const uint8_t* best = scratch.deflated.data.get();
    const size_t runs = runLengthLowerBound(filtered, size) >= n ? 0 : runLengths(filtered, size, n, scratch.runs);
    if (runs > 0) best = scratch.runs.data.get(), n = runs;
    strip.deflated.assign(best, best + n);
    if (!last && !locateEnd(strip.deflated, &strip.lastHeaderBit, &strip.endBit))
        throw CaptureFileError(CaptureFileError::encodingFailed);
}

// The zlib stream of every row, deflated strip by strip on up to `threads` threads.
std::vector<uint8_t> zlibStream(const Layout& layout, int y0, int y1, int level, int threads) {
    const int height = y1 - y0;
    const size_t rowBytes = layout.stride + 1;
    const size_t total = rowBytes * size_t(height);
    // More strips than threads, so that a thread that finishes early (or gets the processor
    // sooner) takes another.
    const size_t minStrip = level >= kFirstNearOptimalLevel ? kMinSlowStripBytes : kMinStripBytes;
    size_t count = std::clamp<size_t>(total / minStrip, 1, 3 * size_t(std::max(threads, 1)));
    count = std::min(count, size_t(height));
    std::vector<Strip> strips(count);
    for (size_t i = 0; i < count; ++i) {
        strips[i].y0 = y0 + int(size_t(height) * i / count);
        strips[i].y1 = y0 + int(size_t(height) * (i + 1) / count);
    }

    // The caller and the helper threads take strips as they become free; more strips than
    // threads, so that a thread that finishes early (or gets the processor sooner) takes another.
    HelperThreads::forEach(count, std::max(threads, 1) - 1, [&](size_t i) {
        std::unique_ptr<Worker> worker = workerCache().take(level);
        deflateStrip(layout, strips[i], i + 1 == count, worker->compressor.c, worker->scratch);
        workerCache().giveBack(std::move(worker));
    });

    size_t size = 6;
    for (const Strip& s : strips) size += s.deflated.size() + 5;
    std::vector<uint8_t> z;
    z.reserve(size);
    z.push_back(0x78);
    z.push_back(0xDA);
    uint32_t adler = 1;
    for (size_t i = 0; i < count; ++i) {
        Strip& s = strips[i];
        adler = uint32_t(adler32_combine(adler, s.adler, z_off_t(s.rawBytes)));
        if (i + 1 == count) {
            z.insert(z.end(), s.deflated.begin(), s.deflated.end());
            break;
        }
        // The strip's last block no longer ends the stream; an empty stored block after it
        // brings the next strip's first block to a byte boundary.
        const size_t start = z.size(), used = (s.endBit + 7) / 8, spare = s.endBit % 8;
        z.insert(z.end(), s.deflated.begin(), s.deflated.begin() + std::ptrdiff_t(used));
        z[start + s.lastHeaderBit / 8] &= uint8_t(~(1u << (s.lastHeaderBit % 8)));
        if (spare) z.back() &= uint8_t((1u << spare) - 1);
        if (spare == 0 || spare > 5) z.push_back(0);
        const uint8_t empty[4] = {0x00, 0x00, 0xFF, 0xFF};
        z.insert(z.end(), empty, empty + 4);
        std::vector<uint8_t>().swap(s.deflated);
    }
    put32(z, adler);
    return z;
}

// The image's distinct colours (premultiplied BGRA words), when there are at most 256.
class Palette {
public:
    // Bands of rows are scanned on `threads` threads; all stop once one finds a 257th colour.
    bool collect(const Image& image, int threads) {
        const int h = image.height(), parts = std::clamp(threads, 1, std::max(1, h / 64));
        std::vector<Palette> bands(static_cast<size_t>(parts));
        std::atomic<bool> tooMany{false};
        HelperThreads::forEach(size_t(parts), parts - 1, [&](size_t i) {
            bands[i].scan(image, h * int(i) / parts, h * (int(i) + 1) / parts, tooMany);
        });
        if (tooMany) return false;
        slots_.assign(kSlots, -1);
        colors_.clear();
        for (const Palette& band : bands)
            for (uint32_t c : band.colors_)
                if (!add(c)) return false;
        // Translucent entries first, so that tRNS lists only them. (Two copies rather than
        // std::stable_partition, whose temporary buffer trips AddressSanitizer's new/free check with
        // this compiler's standard library.)
        std::vector<uint32_t> ordered;
        ordered.reserve(colors_.size());
        std::copy_if(colors_.begin(), colors_.end(), std::back_inserter(ordered), [](uint32_t c) { return (c >> 24) != 255; });
        std::copy_if(colors_.begin(), colors_.end(), std::back_inserter(ordered), [](uint32_t c) { return (c >> 24) == 255; });
        colors_ = std::move(ordered);
        slots_.assign(kSlots, -1);
        for (size_t i = 0; i < colors_.size(); ++i) insert(colors_[i], int(i));
        return true;
    }
    size_t size() const { return colors_.size(); }
    uint32_t color(size_t i) const { return colors_[i]; }
    int indexOf(uint32_t c) const {
        for (uint32_t s = hash(c);; s = (s + 1) & (kSlots - 1)) {
            if (slots_[s] < 0) return -1;
            if (keys_[s] == c) return slots_[s];
        }
    }

private:
    static constexpr uint32_t kSlots = 1024;
    bool add(uint32_t c) {
        if (indexOf(c) >= 0) return true;
        if (colors_.size() == 256) return false;
        insert(c, int(colors_.size()));
        colors_.push_back(c);
        return true;
    }
    void scan(const Image& image, int y0, int y1, std::atomic<bool>& tooMany) {
        slots_.assign(kSlots, -1);
        for (int y = y0; y < y1 && !tooMany.load(std::memory_order_relaxed); ++y) {
            const uint8_t* row = image.row(y);
            uint32_t last = 0;
            for (int x = 0; x < image.width(); ++x) {
                uint32_t c;
                std::memcpy(&c, row + size_t(x) * 4, 4);
                if (x > 0 && c == last) continue;
                last = c;
                if (!add(c)) {
                    tooMany = true;
                    return;
                }
            }
        }
    }
    static uint32_t hash(uint32_t c) { return (c * 0x9E3779B1u) >> 22; }
    void insert(uint32_t c, int index) {
        uint32_t s = hash(c);
        while (slots_[s] >= 0) s = (s + 1) & (kSlots - 1);
        slots_[s] = int16_t(index);
        keys_[s] = c;
    }
    std::vector<int16_t> slots_;
    uint32_t keys_[kSlots] = {};
    std::vector<uint32_t> colors_;
};

struct Tags {
    uint32_t ppm = 0;
    std::vector<uint8_t> icc;  // compressed into iCCP when not empty
    bool sRGB = false;
};

// libpng used to drop a profile it found fault with rather than fail the save; the checks a reader
// makes before trusting one: a whole ICC header whose size is the profile's and an RGB data space.
bool usableRgbProfile(const std::vector<uint8_t>& icc) {
    if (icc.size() < 132) return false;
    const uint32_t declared = uint32_t(icc[0]) << 24 | uint32_t(icc[1]) << 16 | uint32_t(icc[2]) << 8 | icc[3];
    return declared == icc.size() && std::memcmp(icc.data() + 16, "RGB ", 4) == 0;
}

std::vector<uint8_t> writeFile(const Image& image, const Layout& layout, const Tags& header,
                               const Palette* palette, int level, int threads) {
    std::vector<uint8_t> z = zlibStream(layout, 0, image.height(), level, threads);
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    out.reserve(z.size() + z.size() / kMaxChunk * 12 + 2048 + header.icc.size());

    uint8_t ihdr[13];
    const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
    for (int i = 0; i < 4; ++i) ihdr[i] = uint8_t(w >> (24 - 8 * i)), ihdr[4 + i] = uint8_t(h >> (24 - 8 * i));
    ihdr[8] = layout.bitDepth;
    ihdr[9] = layout.colorType;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    chunk(out, "IHDR", ihdr, 13);

    if (!header.icc.empty()) {
        static constexpr char name[] = "ICC Profile";
        std::vector<uint8_t> body(name, name + sizeof name);  // with its terminating zero
        body.push_back(0);                                    // compression method: deflate
        Compressor c(level);
        const size_t start = body.size();
        body.resize(start + libdeflate_zlib_compress_bound(c.c, header.icc.size()));
        size_t n = libdeflate_zlib_compress(c.c, header.icc.data(), header.icc.size(), body.data() + start,
                                            body.size() - start);
        if (n == 0) throw CaptureFileError(CaptureFileError::encodingFailed);
        body.resize(start + n);
        chunk(out, "iCCP", body.data(), body.size());
    } else if (header.sRGB) {
        const uint8_t perceptual = 0;
        chunk(out, "sRGB", &perceptual, 1);
    }

    uint8_t phys[9];
    for (int i = 0; i < 4; ++i) phys[i] = phys[4 + i] = uint8_t(header.ppm >> (24 - 8 * i));
    phys[8] = 1;  // unit: metre
    chunk(out, "pHYs", phys, 9);

    if (palette) {
        std::vector<uint8_t> plte, trns;
        for (size_t i = 0; i < palette->size(); ++i) {
            uint8_t rgba[4];
            const uint32_t c = palette->color(i);
            PixelConversion::unpremultiplyToRGBA(reinterpret_cast<const uint8_t*>(&c), rgba, 1);
            plte.insert(plte.end(), rgba, rgba + 3);
            if (rgba[3] != 255) trns.push_back(rgba[3]);
        }
        chunk(out, "PLTE", plte.data(), plte.size());
        if (!trns.empty()) chunk(out, "tRNS", trns.data(), trns.size());
    }

    for (size_t at = 0; at < z.size(); at += kMaxChunk)
        chunk(out, "IDAT", z.data() + at, std::min(kMaxChunk, z.size() - at));
    chunk(out, "IEND", nullptr, 0);
    return out;
}

Layout directLayout(const Image& image, bool gray, bool opaque) {
    Layout l;
    const int channels = gray ? (opaque ? 1 : 2) : (opaque ? 3 : 4);
    l.colorType = uint8_t(gray ? (opaque ? 0 : 4) : (opaque ? 2 : 6));
    l.bytesPerPixel = channels;
    l.stride = size_t(image.width()) * size_t(channels);
    const size_t w = size_t(image.width());
    l.row = [&image, channels, w](int y, uint8_t* row) {
        const uint8_t* src = image.row(y);
        switch (channels) {
            case 1: PixelConversion::unpremultiplyToGray(src, row, w); break;
            case 2: PixelConversion::unpremultiplyToGrayAlpha(src, row, w); break;
            case 3: PixelConversion::unpremultiplyToRGB(src, row, w); break;
            default: PixelConversion::unpremultiplyToRGBA(src, row, w); break;
        }
    };
    return l;
}

// The fewest bits per sample that hold every grey level of an opaque grey image exactly (levels
// 0 and 255 only: 1 bit; multiples of 85: 2; of 17: 4), as black-and-white text often allows.
int grayDepth(const Image& image) {
    bool seen[256] = {};
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.row(y);
        for (int x = 0; x < image.width(); ++x) seen[row[size_t(x) * 4 + 1]] = true;
    }
    for (int depth : {1, 2, 4}) {
        const int step = 255 / ((1 << depth) - 1);
        bool fits = true;
        for (int v = 0; v < 256 && fits; ++v) fits = !seen[v] || v % step == 0;
        if (fits) return depth;
    }
    return 8;
}

Layout packedGrayLayout(const Image& image, int depth) {
    Layout l;
    l.colorType = 0;
    l.bitDepth = uint8_t(depth);
    l.stride = (size_t(image.width()) * size_t(depth) + 7) / 8;
    l.filtered = false;
    const int w = image.width(), step = 255 / ((1 << depth) - 1), perByte = 8 / depth;
    const size_t stride = l.stride;
    l.row = [&image, depth, w, step, perByte, stride](int y, uint8_t* row) {
        const uint8_t* src = image.row(y);
        std::memset(row, 0, stride);
        for (int x = 0; x < w; ++x)
            row[x / perByte] |= uint8_t((src[size_t(x) * 4 + 1] / step) << (8 - depth * (x % perByte + 1)));
    };
    return l;
}

Layout paletteLayout(const Image& image, const Palette& palette) {
    Layout l;
    l.colorType = 3;
    l.bitDepth = uint8_t(palette.size() <= 2 ? 1 : palette.size() <= 4 ? 2 : palette.size() <= 16 ? 4 : 8);
    l.bytesPerPixel = 1;
    l.stride = (size_t(image.width()) * l.bitDepth + 7) / 8;
    l.filtered = false;
    const int depth = l.bitDepth, w = image.width();
    const size_t stride = l.stride;
    l.row = [&image, &palette, depth, w, stride](int y, uint8_t* row) {
        const uint8_t* src = image.row(y);
        std::memset(row, 0, stride);
        uint32_t last = 0;
        int index = -1;
        const int perByte = 8 / depth;
        for (int x = 0; x < w; ++x) {
            uint32_t c;
            std::memcpy(&c, src + size_t(x) * 4, 4);
            if (index < 0 || c != last) last = c, index = palette.indexOf(c);
            row[x / perByte] |= uint8_t(index << (8 - depth * (x % perByte + 1)));
        }
    };
    return l;
}

}  // namespace

std::vector<uint8_t> encode(const Image& image, const Options& options) {
    if (image.isNull()) throw CaptureFileError(CaptureFileError::encodingFailed);
    try {
        const bool opaque = image.isOpaque();
        const bool gray = PixelConversion::isGrayImage(image);
        Tags header;
        header.ppm = pixelsPerMeter(options.dpi);
        if (!gray) {
            header.icc = ColorProfiles::profileBytes(image.colorSpace());
            if (!header.icc.empty() && !usableRgbProfile(header.icc)) header.icc.clear();
            else header.sRGB = image.colorSpace().kind == ColorSpace::Kind::sRGB;
        }
        const int threads = options.threads > 0 ? options.threads
                                                : int(std::max(1u, std::thread::hardware_concurrency()));

        const int height = image.height();
        const bool small = int64_t(image.width()) * height < kSmallImagePixels;
        const int level = small ? options.smallImageLevel : options.compressionLevel;
        if (gray && opaque) {
            const int depth = grayDepth(image);
            if (depth < 8) return writeFile(image, packedGrayLayout(image, depth), header, nullptr, level, threads);
        }
        const Layout direct = directLayout(image, gray, opaque);
        Palette palette;
        if (gray || !palette.collect(image, threads)) return writeFile(image, direct, header, nullptr, level, threads);
        const Layout indexed = paletteLayout(image, palette);
        const int band = int(std::max<size_t>(1, kLayoutSampleBytes / (direct.stride + 1)));
        if (band >= height) {
            std::vector<uint8_t> a = writeFile(image, direct, header, nullptr, level, threads);
            std::vector<uint8_t> b = writeFile(image, indexed, header, &palette, level, threads);
            return b.size() < a.size() ? b : a;
        }
        // A large image is deflated once, in the layout that does better on a band of its rows.
        // A faster level ranks the two layouts as the chosen one does.
        const int y0 = (height - band) / 2, probe = std::min(level, 4);
        const bool smaller = zlibStream(indexed, y0, y0 + band, probe, threads).size() <
                             zlibStream(direct, y0, y0 + band, probe, threads).size();
        return smaller ? writeFile(image, indexed, header, &palette, level, threads)
                       : writeFile(image, direct, header, nullptr, level, threads);
    } catch (const std::bad_alloc&) {
        throw CaptureFileError(CaptureFileError::encodingFailed);
    } catch (const std::system_error&) {  // no thread could be started
        throw CaptureFileError(CaptureFileError::encodingFailed);
    }
}

size_t keptWorkers() {
    return workerCache().kept();
}

}  // namespace capture::PngCodec
