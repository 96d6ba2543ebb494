#include "CaptureCore/Files/Codecs/ExifMetadata.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace capture::ExifMetadata {

namespace {

std::optional<double> rational(ExifEntry* e, ExifByteOrder order) {
    if (!e || e->format != EXIF_FORMAT_RATIONAL || e->components < 1 || e->size < 8) return std::nullopt;
    ExifRational r = exif_get_rational(e->data, order);
    if (r.denominator == 0 || r.numerator == 0) return std::nullopt;
    return double(r.numerator) / r.denominator;
}

}  // namespace

Values read(const uint8_t* data, size_t size) {
    Values v;
    if (!data || size < 8 || size > (1u << 30)) return v;
    std::vector<uint8_t> withHeader;
    if (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0) {
        // libexif only finds a bare TIFF structure behind the APP1 header.
        withHeader.assign({'E', 'x', 'i', 'f', 0, 0});
        withHeader.insert(withHeader.end(), data, data + size);
        data = withHeader.data();
        size = withHeader.size();
    }
    ExifData* ed = exif_data_new_from_data(data, static_cast<unsigned>(size));
    if (!ed) return v;
    ExifByteOrder order = exif_data_get_byte_order(ed);
    ExifContent* ifd0 = ed->ifd[EXIF_IFD_0];
    if (ExifEntry* e = exif_content_get_entry(ifd0, EXIF_TAG_ORIENTATION);
        e && e->format == EXIF_FORMAT_SHORT && e->size >= 2) {
        int o = exif_get_short(e->data, order);
        if (o >= 1 && o <= 8) v.orientation = o;
    }
    double unit = 1;  // per inch
    if (ExifEntry* e = exif_content_get_entry(ifd0, EXIF_TAG_RESOLUTION_UNIT);
        e && e->format == EXIF_FORMAT_SHORT && e->size >= 2) {
        int u = exif_get_short(e->data, order);
        unit = u == 3 ? 2.54 : u == 2 ? 1 : 0;
    }
    if (unit > 0) {
        if (auto x = rational(exif_content_get_entry(ifd0, EXIF_TAG_X_RESOLUTION), order)) v.dpiX = *x * unit;
        if (auto y = rational(exif_content_get_entry(ifd0, EXIF_TAG_Y_RESOLUTION), order)) v.dpiY = *y * unit;
    }
    exif_data_unref(ed);
    return v;
}

std::vector<uint8_t> resolutionBlock(double dpi) {
    ExifData* ed = exif_data_new();
    if (!ed) return {};
    // Only the entries added here: left on, that option fills in a dozen mandatory EXIF tags.
    exif_data_unset_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_INTEL);
    ExifRational r{static_cast<ExifLong>(std::lround(dpi * 100)), 100};
    for (ExifTag tag : {EXIF_TAG_X_RESOLUTION, EXIF_TAG_Y_RESOLUTION, EXIF_TAG_RESOLUTION_UNIT}) {
        ExifEntry* e = exif_entry_new();
        exif_content_add_entry(ed->ifd[EXIF_IFD_0], e);
        exif_entry_initialize(e, tag);  // the unit defaults to inches
        if (tag != EXIF_TAG_RESOLUTION_UNIT) exif_set_rational(e->data, EXIF_BYTE_ORDER_INTEL, r);
        exif_entry_unref(e);
    }
    unsigned char* out = nullptr;
    unsigned int length = 0;
    exif_data_save_data(ed, &out, &length);
    std::vector<uint8_t> block;
    if (out) block.assign(out, out + length);
    std::free(out);
    exif_data_unref(ed);
    return block;
}

bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

void placeRows(ImageBuffer& out, int orientation, int w, int h, int y0, int count, const uint8_t* rows) {
    const size_t stride = size_t(w) * 4;
    if (orientation < 2 || orientation > 8) {
        for (int r = 0; r < count; ++r) std::memcpy(out.row(y0 + r), rows + size_t(r) * stride, stride);
        return;
    }
    // The upright position is linear in the stored one: dx = ax·x + bx·y + cx, dy = ay·x + by·y + cy.
    int ax, bx, cx, ay, by, cy;
    switch (orientation) {
        case 2: ax = -1, bx = 0, cx = w - 1, ay = 0, by = 1, cy = 0; break;
        case 3: ax = -1, bx = 0, cx = w - 1, ay = 0, by = -1, cy = h - 1; break;
        case 4: ax = 1, bx = 0, cx = 0, ay = 0, by = -1, cy = h - 1; break;
        case 5: ax = 0, bx = 1, cx = 0, ay = 1, by = 0, cy = 0; break;
        case 6: ax = 0, bx = -1, cx = h - 1, ay = 1, by = 0, cy = 0; break;
        case 7: ax = 0, bx = -1, cx = h - 1, ay = -1, by = 0, cy = w - 1; break;
        default: ax = 0, bx = 1, cx = 0, ay = -1, by = 0, cy = w - 1; break;
    }
    const ptrdiff_t ow = out.width();
    const ptrdiff_t stepX = (ptrdiff_t(ay) * ow + ax) * 4, stepY = (ptrdiff_t(by) * ow + bx) * 4;
    uint8_t* const origin = out.data() + (ptrdiff_t(cy) * ow + cx) * 4;
    uint8_t* const first = origin + ptrdiff_t(y0) * stepY;
    if (!swapsSides(orientation)) {
        for (int r = 0; r < count; ++r) {
            const uint8_t* src = rows + size_t(r) * stride;
            uint8_t* dst = first + ptrdiff_t(r) * stepY;
            for (int x = 0; x < w; ++x, dst += stepX, src += 4) std::memcpy(dst, src, 4);
        }
        return;
    }
    // A quarter turn makes each stored column an upright row: the band's pixels of one column
    // are neighbours there, so they are written together.
    for (int x = 0; x < w; ++x) {
        const uint8_t* src = rows + size_t(x) * 4;
        uint8_t* dst = first + ptrdiff_t(x) * stepX;
        for (int r = 0; r < count; ++r, src += stride, dst += stepY) std::memcpy(dst, src, 4);
    }
}

ImageBuffer oriented(ImageBuffer&& image, int orientation) {
    if (orientation < 2 || orientation > 8) return std::move(image);
    const int w = image.width(), h = image.height();
    ImageBuffer upright(swapsSides(orientation) ? h : w, swapsSides(orientation) ? w : h);
    placeRows(upright, orientation, w, h, 0, h, image.data());
    return upright;
}

}  // namespace capture::ExifMetadata
