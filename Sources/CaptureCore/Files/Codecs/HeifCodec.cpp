#include "CaptureCore/Files/Codecs/HeifCodec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ColorProfiles.h"
#include "CaptureCore/Files/Codecs/ExifMetadata.h"
#include "CaptureCore/Files/Codecs/PixelConversion.h"

namespace capture::HeifCodec {

namespace {

struct Context {
    heif_context* ctx = heif_context_alloc();
    ~Context() {
        if (ctx) heif_context_free(ctx);
    }
};
struct Handle {
    heif_image_handle* h = nullptr;
    ~Handle() {
        if (h) heif_image_handle_release(h);
    }
};
struct HeifImage {
    heif_image* img = nullptr;
    ~HeifImage() {
        if (img) heif_image_release(img);
    }
};
struct Encoder {
    heif_encoder* e = nullptr;
    ~Encoder() {
        if (e) heif_encoder_release(e);
    }
};
struct Nclx {
    heif_color_profile_nclx* p = nullptr;
    ~Nclx() {
        if (p) heif_nclx_color_profile_free(p);
    }
};

bool ok(const heif_error& e) { return e.code == heif_error_Ok; }

// libheif registers its codecs on first use; doing that once, up front, keeps two threads that
// start encoding at the same moment from racing through it. Never undone: other threads may be
// mid-encode while the process exits.
void initialise() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

ColorSpace colorSpaceOf(const heif_image_handle* handle) {
    switch (heif_image_handle_get_color_profile_type(handle)) {
        case heif_color_profile_type_prof:
        case heif_color_profile_type_rICC: {
            size_t n = heif_image_handle_get_raw_color_profile_size(handle);
            std::vector<uint8_t> bytes(n);
            if (n > 0 && ok(heif_image_handle_get_raw_color_profile(handle, bytes.data())))
                return ColorProfiles::recognize(bytes);
            return ColorSpace::sRGB();
        }
        case heif_color_profile_type_nclx: {
            Nclx nclx;
            if (ok(heif_image_handle_get_nclx_color_profile(handle, &nclx.p)) && nclx.p &&
                nclx.p->color_primaries == heif_color_primaries_SMPTE_EG_432_1 &&
                nclx.p->transfer_characteristics == heif_transfer_characteristic_IEC_61966_2_1)
                return ColorSpace::displayP3();
            return ColorSpace::sRGB();
        }
        default: return ColorSpace::sRGB();
    }
}

ExifMetadata::Values exifOf(const heif_image_handle* handle) {
    heif_item_id id;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1) return {};
    size_t n = heif_image_handle_get_metadata_size(handle, id);
    if (n < 4 || n > (1u << 24)) return {};
    std::vector<uint8_t> block(n);
    if (!ok(heif_image_handle_get_metadata(handle, id, block.data()))) return {};
    // A four-byte offset to the TIFF header comes first.
    uint32_t skip = uint32_t(block[0]) << 24 | uint32_t(block[1]) << 16 | uint32_t(block[2]) << 8 | block[3];
    if (skip > n - 4) return {};
    return ExifMetadata::read(block.data() + 4 + skip, n - 4 - skip);
}

heif_error appendOutput(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

heif_compression_format formatOf(Compression c) {
    return c == Compression::hevc ? heif_compression_HEVC : heif_compression_AV1;
}

void configureSpeed(heif_encoder* e, Compression c) {
    if (c == Compression::hevc) {
        // x265's "slow" default takes tens of seconds on a 5K capture; "fast" keeps a few.
        heif_encoder_set_parameter_string(e, "preset", "fast");
    } else {
        unsigned cores = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
        heif_encoder_set_parameter_integer(e, "speed", 8);
        heif_encoder_set_parameter_integer(e, "threads", static_cast<int>(cores));
    }
}

}  // namespace

bool encoderAvailable(Compression c) {
    initialise();
    return heif_have_encoder_for_format(formatOf(c)) != 0;
}

namespace {

// Pixels of one image item (the primary image or one of its thumbnails), upright as its
// transformation properties say; colour space and resolution are the primary image's.
std::optional<DecodedImage> decodeItem(const heif_image_handle* item, const heif_image_handle* primary,
                                      int64_t maxPixels) {
    const int w = heif_image_handle_get_width(item), h = heif_image_handle_get_height(item);
    if (!imageDimensionsAllowed(w, h, maxPixels) ||
        !imageDimensionsAllowed(heif_image_handle_get_ispe_width(item), heif_image_handle_get_ispe_height(item),
                                maxPixels))
        return std::nullopt;

    const bool alpha = heif_image_handle_has_alpha_channel(item);
    HeifImage img;
    if (!ok(heif_decode_image(item, &img.img, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)))
        return std::nullopt;
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(img.img, heif_channel_interleaved, &stride);
    const int iw = heif_image_get_width(img.img, heif_channel_interleaved);
    const int ih = heif_image_get_height(img.img, heif_channel_interleaved);
    if (!plane || !imageDimensionsAllowed(iw, ih, maxPixels)) return std::nullopt;

    ImageBuffer buffer(iw, ih);
    const bool premultiplied = heif_image_handle_is_premultiplied_alpha(item);
    for (int y = 0; y < ih; ++y) {
        const uint8_t* src = plane + size_t(y) * stride;
        if (!alpha)
            PixelConversion::rgbToBGRA(src, buffer.row(y), size_t(iw));
        else if (premultiplied)
            PixelConversion::swapRedBlue(src, buffer.row(y), size_t(iw));
        else
            PixelConversion::premultiplyRGBAToBGRA(src, buffer.row(y), size_t(iw));
    }
    auto exif = exifOf(primary);
    DecodedImage out{Image(std::move(buffer), colorSpaceOf(primary)), exif.dpiX, exif.dpiY};
    return out;
}

// The smallest embedded thumbnail whose longer side reaches `longerSide`, if any.
std::optional<heif_item_id> thumbnailReaching(const heif_image_handle* primary, int longerSide) {
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0 || count > 64) return std::nullopt;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    std::optional<heif_item_id> best;
    int bestSide = 0;
    for (int i = 0; i < listed; ++i) {
        Handle t;
        if (!ok(heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &t.h))) continue;
        const int side = std::max(heif_image_handle_get_width(t.h), heif_image_handle_get_height(t.h));
        if (side >= longerSide && (!best || side < bestSide)) best = ids[size_t(i)], bestSide = side;
    }
    return best;
}

// The file's boxes parsed (no image decoded) and its primary image's handle; after initialise().
bool openPrimary(Context& c, Handle& handle, const uint8_t* data, size_t size) {
    if (!c.ctx) return false;
    heif_context_set_maximum_image_size_limit(c.ctx, kMaxImageSide);
    if (!ok(heif_context_read_from_memory_without_copy(c.ctx, data, size, nullptr))) return false;
    return ok(heif_context_get_primary_image_handle(c.ctx, &handle.h));
}

std::optional<DecodedImage> decodeFromMemory(const uint8_t* data, size_t size, int longerSide, int64_t maxPixels) {
    initialise();
    Context c;
    Handle handle;
    if (!openPrimary(c, handle, data, size)) return std::nullopt;
    if (longerSide > 0) {
        if (auto id = thumbnailReaching(handle.h, longerSide)) {
            Handle thumb;
            if (ok(heif_image_handle_get_thumbnail(handle.h, *id, &thumb.h)))
                if (auto decoded = decodeItem(thumb.h, handle.h, maxPixels)) return decoded;
            // A damaged thumbnail: the primary image still tells the truth.
        }
    }
    return decodeItem(handle.h, handle.h, maxPixels);
}

}  // namespace

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels) {
    return decodeFromMemory(data, size, 0, maxPixels);
}

std::optional<double> horizontalDpi(const uint8_t* data, size_t size, bool& readable) {
    initialise();
    Context c;
    Handle handle;
    readable = openPrimary(c, handle, data, size);
    if (!readable) return std::nullopt;
    return exifOf(handle.h).dpiX;
}

std::optional<DecodedImage> decodeThumbnail(const uint8_t* data, size_t size, int longerSide) {
    return decodeFromMemory(data, size, longerSide, kMaxImagePixels);
}

std::vector<uint8_t> encode(const Image& image, const Options& options) {
    auto fail = [] { return CaptureFileError(CaptureFileError::encodingFailed); };
    if (image.isNull()) throw fail();
    initialise();
    const int w = image.width(), h = image.height();
    const bool opaque = image.isOpaque();

    Context c;
    Encoder enc;
    if (!c.ctx || !ok(heif_context_get_encoder_for_format(c.ctx, formatOf(options.compression), &enc.e)))
        throw fail();
    double q = std::isfinite(options.quality) ? std::clamp(options.quality, 0.0, 1.0) : 0.0;
    heif_encoder_set_lossy_quality(enc.e, static_cast<int>(std::lround(q * 100)));
    configureSpeed(enc.e, options.compression);

    HeifImage img;
    if (!ok(heif_image_create(w, h, heif_colorspace_RGB,
                              opaque ? heif_chroma_interleaved_RGB : heif_chroma_interleaved_RGBA, &img.img)) ||
        !ok(heif_image_add_plane(img.img, heif_channel_interleaved, w, h, 8)))
        throw fail();
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(img.img, heif_channel_interleaved, &stride);
    if (!plane) throw fail();
    for (int y = 0; y < h; ++y) {
        if (opaque)
            PixelConversion::unpremultiplyToRGB(image.row(y), plane + size_t(y) * stride, size_t(w));
        else
            PixelConversion::unpremultiplyToRGBA(image.row(y), plane + size_t(y) * stride, size_t(w));
    }

    const ColorSpace& space = image.colorSpace();
    Nclx nclx;
    if (space.kind == ColorSpace::Kind::icc && !space.iccProfile.empty()) {
        heif_image_set_raw_color_profile(img.img, "prof", space.iccProfile.data(), space.iccProfile.size());
    } else if ((nclx.p = heif_nclx_color_profile_alloc())) {
        heif_nclx_color_profile_set_color_primaries(
            nclx.p, space.kind == ColorSpace::Kind::displayP3 ? heif_color_primaries_SMPTE_EG_432_1
                                                               : heif_color_primaries_ITU_R_BT_709_5);
        heif_nclx_color_profile_set_transfer_characteristics(nclx.p, heif_transfer_characteristic_IEC_61966_2_1);
        heif_nclx_color_profile_set_matrix_coefficients(nclx.p, heif_matrix_coefficients_ITU_R_BT_601_6);
        nclx.p->full_range_flag = 1;
        heif_image_set_nclx_color_profile(img.img, nclx.p);
    }

    heif_encoding_options* opts = heif_encoding_options_alloc();
    opts->save_alpha_channel = !opaque;
    Handle handle;
    heif_error e = heif_context_encode_image(c.ctx, img.img, enc.e, opts, &handle.h);
    heif_encoding_options_free(opts);
    if (!ok(e)) throw fail();
    auto exif = ExifMetadata::resolutionBlock(options.dpi);
    if (!exif.empty()) heif_context_add_exif_metadata(c.ctx, handle.h, exif.data(), static_cast<int>(exif.size()));

    std::vector<uint8_t> out;
    heif_writer writer{1, appendOutput};
    if (!ok(heif_context_write(c.ctx, &writer, &out)) || out.empty()) throw fail();
    return out;
}

}  // namespace capture::HeifCodec
