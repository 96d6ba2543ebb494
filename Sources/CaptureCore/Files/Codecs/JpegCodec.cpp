#include "CaptureCore/Files/Codecs/JpegCodec.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ColorProfiles.h"
#include "CaptureCore/Files/Codecs/ExifMetadata.h"
#include "CaptureCore/Files/Codecs/PixelConversion.h"

namespace capture::JpegCodec {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void silentMessage(j_common_ptr, int) {}

struct DecompressGuard {
    jpeg_decompress_struct cinfo;
    bool created = false;
    ~DecompressGuard() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

struct HeaderFacts {
    unsigned width = 0, height = 0;
    int components = 0;
    bool cmyk = false, adobeInverted = false;
    int densityUnit = 0;
    unsigned xDensity = 0, yDensity = 0;
    JOCTET* icc = nullptr;
    unsigned iccLength = 0;
    const uint8_t* exif = nullptr;
    size_t exifLength = 0;
    bool dataTooShort = false;
};

bool readHeader(jpeg_decompress_struct* cinfo, ErrorManager* err, const uint8_t* data, size_t size,
                HeaderFacts* f) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    f->width = cinfo->image_width;
    f->height = cinfo->image_height;
    f->components = cinfo->num_components;
    f->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    f->adobeInverted = cinfo->saw_Adobe_marker;
    if (cinfo->saw_JFIF_marker) {
        f->densityUnit = cinfo->density_unit;
        f->xDensity = cinfo->X_density;
        f->yDensity = cinfo->Y_density;
    }
    // Huffman coding spends at least one bit on every 8 × 8 block (on its DC value, in the first
    // scan of a progressive file too), so the bytes after the header bound the blocks there can be.
    // A file far too short for its declared size would only give a canvas of grey fill.
    if (!cinfo->arith_code) {
        uint64_t blocks = 0;
        for (int c = 0; c < cinfo->num_components; ++c)
            blocks += uint64_t(cinfo->comp_info[c].width_in_blocks) * cinfo->comp_info[c].height_in_blocks;
        f->dataTooShort = cinfo->src->bytes_in_buffer < blocks / 8;
    }
    if (!jpeg_read_icc_profile(cinfo, &f->icc, &f->iccLength)) {
        f->icc = nullptr;
        f->iccLength = 0;
    }
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            f->exif = m->data;
            f->exifLength = m->data_length;
            break;
        }
    }
    return true;
}

// CMYK samples to RGB through the file's own CMYK profile when it has one, so the pixels come out
// as sRGB; without one the inks are mixed as they stand.
class CmykConverter {
public:
    explicit CmykConverter(const HeaderFacts& f) : adobeInverted_(f.adobeInverted) {
        if (!f.cmyk || !f.icc || f.iccLength < 132) return;
        cmsHPROFILE cmyk = cmsOpenProfileFromMem(f.icc, f.iccLength);
        if (!cmyk) return;
        if (cmsGetColorSpace(cmyk) == cmsSigCmykData) {
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            // Adobe's files store the inks inverted (255 is no ink).
            transform_ = cmsCreateTransform(cmyk, adobeInverted_ ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_BGRA_8,
                                            INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
            cmsCloseProfile(srgb);
        }
        cmsCloseProfile(cmyk);
    }
    CmykConverter(const CmykConverter&) = delete;
    CmykConverter& operator=(const CmykConverter&) = delete;
    ~CmykConverter() {
        if (transform_) cmsDeleteTransform(transform_);
    }

    // True when the profile did the conversion: the pixels are then sRGB, not the ink space.
    bool managed() const { return transform_ != nullptr; }

    void convert(const uint8_t* cmyk, uint8_t* out, unsigned width) const {
        if (transform_) {
            cmsDoTransform(transform_, cmyk, out, width);
            for (unsigned x = 0; x < width; ++x) out[x * 4 + 3] = 255;
            return;
        }
        for (unsigned x = 0; x < width; ++x) {
            unsigned c = cmyk[x * 4], m = cmyk[x * 4 + 1], yy = cmyk[x * 4 + 2], k = cmyk[x * 4 + 3];
            if (!adobeInverted_) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
            // Inverted inks: each channel is (1 - ink) × (1 - black).
            out[x * 4 + 0] = static_cast<uint8_t>((yy * k + 127) / 255);
            out[x * 4 + 1] = static_cast<uint8_t>((m * k + 127) / 255);
            out[x * 4 + 2] = static_cast<uint8_t>((c * k + 127) / 255);
            out[x * 4 + 3] = 255;
        }
    }

private:
    bool adobeInverted_;
    cmsHTRANSFORM transform_ = nullptr;
};

// Rows of a turned picture are gathered this many at a time before they are put in place.
constexpr int kBandRows = 64;

struct PixelJob {
    const HeaderFacts* facts;
    const CmykConverter* cmyk;
    int orientation;
    ImageBuffer* upright;  // already of the upright size
    uint8_t* cmykRow;      // width × 4, CMYK files only
    uint8_t* band;         // kBandRows × width × 4, turned pictures only
};

// Chooses the output size: full size, or the smallest DCT scaling (n/8) whose longer side still
// reaches `longerSide`, so a reduced decode reads a fraction of the coefficients.
bool prepareOutput(jpeg_decompress_struct* cinfo, ErrorManager* err, const HeaderFacts* f, int longerSide) {
    if (setjmp(err->jump)) return false;
    cinfo->out_color_space = f->cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo->scale_num = 8;
    cinfo->scale_denom = 8;
    if (longerSide > 0) {
        const unsigned longer = std::max(f->width, f->height);
        for (unsigned n = 1; n < 8; ++n) {
            if ((uint64_t(longer) * n + 7) / 8 >= unsigned(longerSide)) {
                cinfo->scale_num = n;
                break;
            }
        }
    }
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

bool readPixels(jpeg_decompress_struct* cinfo, ErrorManager* err, const PixelJob* job) {
    if (setjmp(err->jump)) return false;
    const HeaderFacts* f = job->facts;
    // The output size: the picture's own, or its reduced size for a preview.
    const int w = static_cast<int>(cinfo->output_width), h = static_cast<int>(cinfo->output_height);
    const bool turned = job->orientation >= 2 && job->orientation <= 8;
    jpeg_start_decompress(cinfo);
    int bandStart = 0, bandRows = 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        int y = static_cast<int>(cinfo->output_scanline);
        // Upright rows go straight into the image; others through a band into their place.
        uint8_t* bgra = turned ? job->band + size_t(bandRows) * size_t(w) * 4 : job->upright->row(y);
        JSAMPROW row = f->cmyk ? job->cmykRow : bgra;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
        if (f->cmyk) job->cmyk->convert(job->cmykRow, bgra, unsigned(w));
        if (!turned) continue;
        if (bandRows++ == 0) bandStart = y;
        if (bandRows == kBandRows || y + 1 == h) {
            ExifMetadata::placeRows(*job->upright, job->orientation, w, h, bandStart, bandRows, job->band);
            bandRows = 0;
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

struct CompressGuard {
    jpeg_compress_struct cinfo;
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~CompressGuard() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

struct WriteJob {
    const Image* image;
    int quality;
    unsigned density;
    const std::vector<uint8_t>* icc;
    uint8_t* row;
};

bool writeAll(jpeg_compress_struct* cinfo, ErrorManager* err, CompressGuard* g, const WriteJob* job) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_dest(cinfo, &g->buffer, &g->size);
    const int w = job->image->width();
    cinfo->image_width = static_cast<JDIMENSION>(w);
    cinfo->image_height = static_cast<JDIMENSION>(job->image->height());
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, job->quality, TRUE);
    cinfo->write_JFIF_header = TRUE;
    cinfo->density_unit = 1;
    cinfo->X_density = static_cast<UINT16>(job->density);
    cinfo->Y_density = static_cast<UINT16>(job->density);
    jpeg_start_compress(cinfo, TRUE);
    if (!job->icc->empty())
        jpeg_write_icc_profile(cinfo, job->icc->data(), static_cast<unsigned>(job->icc->size()));
    // Opaque rows go to libjpeg as they are (it ignores the fourth byte); others are flattened a
    // row at a time into one buffer that stays in cache.
    while (cinfo->next_scanline < cinfo->image_height) {
        const uint8_t* src = job->image->row(static_cast<int>(cinfo->next_scanline));
        JSAMPROW row = const_cast<uint8_t*>(src);  // read only
        if (!PixelConversion::rowIsOpaque(src, size_t(w))) {
            PixelConversion::flattenOnWhite(src, job->row, size_t(w));
            row = job->row;
        }
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels) {
    return decodeReduced(data, size, 0, maxPixels);
}

std::optional<DecodedImage> decodeReduced(const uint8_t* data, size_t size, int longerSide, int64_t maxPixels) {
    DecompressGuard g;
    ErrorManager err;
    g.cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = errorExit;
    err.base.emit_message = silentMessage;
    if (setjmp(err.jump)) return std::nullopt;
    jpeg_create_decompress(&g.cinfo);
    g.created = true;

    HeaderFacts f;
    bool ok = readHeader(&g.cinfo, &err, data, size, &f);
    struct IccFree {
        JOCTET* p;
        ~IccFree() { std::free(p); }
    } iccFree{f.icc};
    if (!ok || !imageDimensionsAllowed(f.width, f.height, maxPixels) || f.dataTooShort) return std::nullopt;

    // The EXIF block lives in libjpeg's marker memory, which is freed when decompression ends:
    // it is read here, while it is valid.
    ExifMetadata::Values exif;
    if (f.exif) exif = ExifMetadata::read(f.exif, f.exifLength);
    f.exif = nullptr;

    if (!prepareOutput(&g.cinfo, &err, &f, longerSide)) return std::nullopt;
    const int w = static_cast<int>(g.cinfo.output_width), h = static_cast<int>(g.cinfo.output_height);
    const bool swap = ExifMetadata::swapsSides(exif.orientation);
    ImageBuffer buffer(swap ? h : w, swap ? w : h);
    std::vector<uint8_t> cmykRow(f.cmyk ? size_t(w) * 4 : 0);
    std::vector<uint8_t> band(exif.orientation != 1 ? size_t(kBandRows) * size_t(w) * 4 : 0);
    CmykConverter cmyk(f);
    PixelJob job{&f, &cmyk, exif.orientation, &buffer, cmykRow.data(), band.data()};
    if (!readPixels(&g.cinfo, &err, &job)) return std::nullopt;

    // A CMYK profile cannot describe the RGB pixels made from it: they are sRGB either way.
    ColorSpace space = f.cmyk               ? ColorSpace::sRGB()
                       : f.iccLength > 0   ? ColorProfiles::recognize(f.icc, f.iccLength)
                       : f.components == 1 ? ColorSpace::gray()
                                           : ColorSpace::sRGB();
    DecodedImage out{Image(std::move(buffer), space), std::nullopt, std::nullopt};
    if ((f.densityUnit == 1 || f.densityUnit == 2) && f.xDensity > 0 && f.yDensity > 0) {
        double perInch = f.densityUnit == 2 ? 2.54 : 1;
        out.dpiX = f.xDensity * perInch;
        out.dpiY = f.yDensity * perInch;
    } else {
        out.dpiX = exif.dpiX;
        out.dpiY = exif.dpiY;
    }
    if (exif.orientation >= 5) std::swap(out.dpiX, out.dpiY);
    return out;
}

std::vector<uint8_t> encode(const Image& image, const Options& options) {
    if (image.isNull()) throw CaptureFileError(CaptureFileError::encodingFailed);
    std::vector<uint8_t> row(size_t(image.width()) * 4);
    double q = std::isfinite(options.quality) ? std::clamp(options.quality, 0.0, 1.0) : 0.0;
    std::vector<uint8_t> icc = ColorProfiles::profileBytes(image.colorSpace());
    double dpi = std::clamp(options.dpi, 1.0, 65535.0);
    WriteJob job{&image, std::max(1, static_cast<int>(std::lround(q * 100))), static_cast<unsigned>(std::lround(dpi)),
                 &icc, row.data()};

    CompressGuard g;
    ErrorManager err;
    g.cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = errorExit;
    err.base.emit_message = silentMessage;
    if (setjmp(err.jump)) throw CaptureFileError(CaptureFileError::encodingFailed);
    jpeg_create_compress(&g.cinfo);
    g.created = true;
    if (!writeAll(&g.cinfo, &err, &g, &job)) throw CaptureFileError(CaptureFileError::encodingFailed);
    return std::vector<uint8_t>(g.buffer, g.buffer + g.size);
}

}  // namespace capture::JpegCodec
