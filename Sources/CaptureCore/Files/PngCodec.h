#pragma once
// PNG through libpng: reading any PNG into premultiplied BGRA, and writing with the capture's
// resolution (pHYs), its colour profile, and the smallest sample layout that holds the pixels
// (RGB when opaque, grey when the colour space is grey).

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Files/ImageDecoder.h"

namespace capture::PngCodec {

std::optional<DecodedImage> decode(const uint8_t* data, size_t size);

struct Options {
    double dpi = 72;
    // zlib settings and the row filters offered to libpng (PNG_FILTER_* bits).
    int compressionLevel = 2;
    int strategy = 0;  // Z_DEFAULT_STRATEGY
    int filters = -1;  // -1: the writer's own choice
};

// Throws CaptureFileError::encodingFailed when libpng refuses.
std::vector<uint8_t> encode(const Image& image, const Options& options = Options());

// Pixels per metre for a resolution in dots per inch, rounded half away from zero.
uint32_t pixelsPerMeter(double dpi);

}  // namespace capture::PngCodec
