#pragma once
// The few EXIF fields the system reads and writes: orientation (so rotated camera pictures come
// in upright) and resolution (for containers that have no field of their own, such as HEIF).

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Shared/Image.h"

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

// The pixels turned upright for an EXIF orientation of 2…8; 1 and unknown values change nothing.
ImageBuffer oriented(ImageBuffer&& buffer, int orientation);

}  // namespace capture::ExifMetadata
