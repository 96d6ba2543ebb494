#pragma once
// The few EXIF fields the system reads and writes: orientation (so rotated camera pictures come
// in upright) and resolution (for containers that have no field of their own, such as HEIF).

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::ExifMetadata {

struct Values {
    int orientation = 1;
    std::optional<double> dpiX, dpiY;
};

// `data` is an APP1 payload beginning "Exif\0\0", or a bare TIFF header ("II*\0", "MM\0*").
// Anything unreadable gives the defaults.
Values read(const uint8_t* data, size_t size);

// A minimal EXIF block ("Exif\0\0" and a TIFF structure) holding the resolution in dots per inch.
std::vector<uint8_t> resolutionBlock(double dpi);

// Whether an EXIF orientation (5…8) swaps the sides of the upright image.
bool swapsSides(int orientation);
// Writes rows `firstRow` … `firstRow + rowCount - 1` of a `width` × `height` stored image (BGRA,
// contiguous in `rows`) where they go once the image is turned upright for an EXIF orientation
// of 2…8 (1 and unknown values copy them as they are); `upright` has the upright size. Decoders
// place each band of rows as it comes, so a turned picture never needs a second full buffer; a
// band of 64 rows writes a quarter turn 256 bytes at a time rather than pixel by pixel.
void placeRows(ImageBuffer& upright, int orientation, int width, int height, int firstRow, int rowCount,
               const uint8_t* rows);
// A whole decoded picture turned upright (for sources that hand over complete frames, such as a
// movie's first frame); orientation 1 and unknown values return it as it is.
ImageBuffer oriented(ImageBuffer&& image, int orientation);

}  // namespace capture::ExifMetadata
