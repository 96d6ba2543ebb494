#pragma once
// JPEG through libjpeg-turbo: reading (EXIF orientation applied, CMYK converted) and writing a
// flattened image with its resolution in the JFIF header and its colour profile.

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"

namespace capture::JpegCodec {

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels = kMaxImagePixels);
// Decodes at the smallest DCT scaling (1/8 … 8/8) whose longer side is still at least
// `longerSide` pixels (full size for 0 or less), so a thumbnail of a large photograph reads only
// part of its coefficients. Orientation and colour space as decode().
std::optional<DecodedImage> decodeReduced(const uint8_t* data, size_t size, int longerSide,
                                          int64_t maxPixels = kMaxImagePixels);

struct Options {
    double quality = 0.9;  // 0…1
    double dpi = 72;
};

// Transparent areas are composed over white first. Throws CaptureFileError::encodingFailed.
std::vector<uint8_t> encode(const Image& image, const Options& options = Options());

}  // namespace capture::JpegCodec
