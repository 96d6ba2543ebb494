#pragma once
// TIFF through libtiff: the first page of any TIFF libtiff's RGBA reader understands, upright;
// written as LZW with the horizontal predictor, premultiplied (associated) alpha as kept in memory,
// the resolution in dots per inch and the colour profile.

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Files/ImageDecoder.h"

namespace capture::TiffCodec {

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels = kMaxImagePixels);

struct Options {
    double dpi = 72;
};

// Throws CaptureFileError::encodingFailed.
std::vector<uint8_t> encode(const Image& image, const Options& options = Options());

}  // namespace capture::TiffCodec
