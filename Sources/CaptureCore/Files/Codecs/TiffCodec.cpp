#include "CaptureCore/Files/Codecs/TiffCodec.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ColorProfiles.h"
#include "CaptureCore/Files/Codecs/ExifMetadata.h"
#include "CaptureCore/Files/Codecs/PixelConversion.h"

namespace capture::TiffCodec {

namespace {

// One in-memory stream serves both directions: reading a caller's bytes or growing our own.
struct Stream {
    const uint8_t* input = nullptr;
    std::vector<uint8_t>* output = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<Stream*>(h);
    if (n < 0 || s->pos >= s->size) return 0;
    size_t count = std::min(static_cast<size_t>(n), s->size - s->pos);
    std::memcpy(buf, (s->input ? s->input : s->output->data()) + s->pos, count);
    s->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<Stream*>(h);
    if (!s->output || n < 0) return 0;
    size_t end = s->pos + static_cast<size_t>(n);
    if (end > s->output->size()) s->output->resize(end);
    std::memcpy(s->output->data() + s->pos, buf, static_cast<size_t>(n));
    s->pos = end;
    s->size = std::max(s->size, end);
    return n;
}

toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Stream*>(h);
    int64_t base = whence == SEEK_CUR ? int64_t(s->pos) : whence == SEEK_END ? int64_t(s->size) : 0;
    int64_t target = base + static_cast<int64_t>(off);
    if (target < 0) return static_cast<toff_t>(-1);
    if (!s->output && static_cast<uint64_t>(target) > s->size) return static_cast<toff_t>(-1);
    s->pos = static_cast<size_t>(target);
    if (s->output && s->pos > s->output->size()) {
        s->output->resize(s->pos);
        s->size = s->pos;
    }
    return static_cast<toff_t>(s->pos);
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Stream*>(h)->size; }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* open(Stream* stream, const char* mode) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, quietHandler, nullptr);
    // No single allocation beyond what the largest allowed image needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxImagePixels) * 8);
    TIFF* tif = TIFFClientOpenExt("memory", mode, stream, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  mapProc, unmapProc, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

struct TiffGuard {
    TIFF* tif;
    ~TiffGuard() {
        if (tif) TIFFClose(tif);
    }
};

// Every strip or tile lies inside the file, uncompressed data is all there, and compressed data
// could expand to the size declared.
bool dataFits(TIFF* tif, size_t fileSize, uint32_t height) {
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (count == 0) return false;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int error = 0;
        uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &error);
        if (error) return false;
        uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &error);
        if (error || bytes == 0 || offset > fileSize || bytes > fileSize - offset) return false;
        total += bytes;
    }
    uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t needed = tiled ? TIFFTileSize64(tif) * count
                                  : TIFFScanlineSize64(tif) * height * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
    if (needed == 0) return false;
    switch (compression) {
        case COMPRESSION_NONE: return total >= needed;
        // Fax codings of two-tone pages spend a few bits on a blank row of any width.
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_JBIG: return true;
        // The others give at most 64 (PackBits), 1032 (Deflate), 2731 (LZW) bytes for one stored
        // byte, and a few hundred for JPEG's blocks.
        default: return total * 4096 >= needed;
    }
}

struct RgbaImageGuard {
    TIFFRGBAImage image;
    bool begun = false;
    ~RgbaImageGuard() {
        if (begun) TIFFRGBAImageEnd(&image);
    }
};

// Reads the pixels into `upright`, already of the upright size. An upright file is read whole in
// place; a turned one a band of rows at a time, each row put where it goes, so no second full
// buffer is ever made.
bool readPixels(TIFF* tif, uint32_t w, uint32_t h, int orientation, ImageBuffer* upright) {
    if (orientation < 2 || orientation > 8) {
        // The raster is packed ABGR words, i.e. R, G, B, A bytes on this little-endian machine;
        // unassociated alpha comes back premultiplied.
        if (!TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<uint32_t*>(upright->data()), ORIENTATION_TOPLEFT,
                                       0))
            return false;
        PixelConversion::swapRedBlue(upright->data(), upright->data(), size_t(w) * h);
        return true;
    }
    char message[1024];
    RgbaImageGuard g;
    if (!TIFFRGBAImageBegin(&g.image, tif, 0, message)) return false;
    g.begun = true;
    g.image.req_orientation = ORIENTATION_TOPLEFT;
    constexpr uint32_t kBand = 64;
    std::vector<uint32_t> band(size_t(w) * std::min(kBand, h));
    for (uint32_t y = 0; y < h; y += kBand) {
        const uint32_t rows = std::min(kBand, h - y);
        g.image.row_offset = static_cast<int>(y);
        g.image.col_offset = 0;
        if (!TIFFRGBAImageGet(&g.image, band.data(), w, rows)) return false;
        auto* bytes = reinterpret_cast<uint8_t*>(band.data());
        PixelConversion::swapRedBlue(bytes, bytes, size_t(w) * rows);
        ExifMetadata::placeRows(*upright, orientation, static_cast<int>(w), static_cast<int>(h), static_cast<int>(y),
                                static_cast<int>(rows), bytes);
    }
    return true;
}

// The resolution of the current directory in dots per inch, as the picture is shown (turned).
void resolution(TIFF* tif, uint16_t orientation, std::optional<double>& dpiX, std::optional<double>& dpiY) {
    float xr = 0, yr = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit != RESUNIT_NONE && TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr) &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr) && xr > 0 && yr > 0) {
        double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
        dpiX = xr * perInch;
        dpiY = yr * perInch;
        if (orientation >= 5 && orientation <= 8) std::swap(dpiX, dpiY);
    }
}

}  // namespace

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels) {
    Stream stream{data, nullptr, size, 0};
    TiffGuard g{open(&stream, "rm")};
    if (!g.tif) return std::nullopt;
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(g.tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(g.tif, TIFFTAG_IMAGELENGTH, &h))
        return std::nullopt;
    if (!imageDimensionsAllowed(w, h, maxPixels)) return std::nullopt;
    char message[1024];
    if (!TIFFRGBAImageOK(g.tif, message)) return std::nullopt;
    // A header may claim any size: the canvas is made only once the file holds the data for it.
    if (!dataFits(g.tif, size, h)) return std::nullopt;

    // libtiff's reader only mirrors for orientations 5 to 8; read the stored rows and turn them
    // ourselves, the same way as JPEG.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(g.tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFSetField(g.tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);

    const bool swap = ExifMetadata::swapsSides(orientation);
    ImageBuffer buffer(static_cast<int>(swap ? h : w), static_cast<int>(swap ? w : h));
    if (!readPixels(g.tif, w, h, orientation, &buffer)) return std::nullopt;

    ColorSpace space = ColorSpace::sRGB();
    uint32_t iccLength = 0;
    void* icc = nullptr;
    uint16_t photometric = PHOTOMETRIC_RGB;
    TIFFGetField(g.tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (TIFFGetField(g.tif, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength > 0)
        space = ColorProfiles::recognize(static_cast<const uint8_t*>(icc), iccLength);
    else if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)
        space = ColorSpace::gray();

    DecodedImage out{Image(std::move(buffer), space), std::nullopt, std::nullopt};
    resolution(g.tif, orientation, out.dpiX, out.dpiY);
    return out;
}

std::optional<double> horizontalDpiOfFile(const std::string& path, bool& readable) {
    readable = false;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, quietHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxImagePixels) * 8);
    // Opening reads the first directory and nothing of the strips; "m": no mapping of the file.
    TiffGuard g{TIFFOpenExt(path.c_str(), "rm", opts)};
    TIFFOpenOptionsFree(opts);
    if (!g.tif) return std::nullopt;
    readable = true;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(g.tif, TIFFTAG_ORIENTATION, &orientation);
    std::optional<double> x, y;
    resolution(g.tif, orientation, x, y);
    return x;
}

std::vector<uint8_t> encode(const Image& image, const Options& options) {
    if (image.isNull()) throw CaptureFileError(CaptureFileError::encodingFailed);
    const int w = image.width(), h = image.height();
    const bool opaque = image.isOpaque();
    const bool gray = PixelConversion::isGrayImage(image);
    const int colors = gray ? 1 : 3;
    const int channels = colors + (opaque ? 0 : 1);

    std::vector<uint8_t> out;
    Stream stream{nullptr, &out, 0, 0};
    TiffGuard g{open(&stream, "w")};
    if (!g.tif) throw CaptureFileError(CaptureFileError::encodingFailed);
    TIFFSetField(g.tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(g.tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(g.tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(g.tif, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(g.tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(g.tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(g.tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(g.tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(g.tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (!opaque) {
        uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(g.tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(g.tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(g.tif, 0));
    TIFFSetField(g.tif, TIFFTAG_XRESOLUTION, static_cast<float>(options.dpi));
    TIFFSetField(g.tif, TIFFTAG_YRESOLUTION, static_cast<float>(options.dpi));
    TIFFSetField(g.tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> icc = gray ? std::vector<uint8_t>() : ColorProfiles::profileBytes(image.colorSpace());
    if (!icc.empty()) TIFFSetField(g.tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());

    std::vector<uint8_t> row(size_t(w) * channels);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = image.row(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = src + size_t(x) * 4;
            uint8_t* d = row.data() + size_t(x) * channels;
            // Associated alpha: the premultiplied samples go out as they are.
            if (gray) {
                d[0] = p[1];
            } else {
                d[0] = p[2];
                d[1] = p[1];
                d[2] = p[0];
            }
            if (!opaque) d[colors] = p[3];
        }
        if (TIFFWriteScanline(g.tif, row.data(), static_cast<uint32_t>(y), 0) < 0)
            throw CaptureFileError(CaptureFileError::encodingFailed);
    }
    if (!TIFFWriteDirectory(g.tif)) throw CaptureFileError(CaptureFileError::encodingFailed);
    TIFFClose(g.tif);
    g.tif = nullptr;
    out.resize(stream.size);
    return out;
}

}  // namespace capture::TiffCodec
