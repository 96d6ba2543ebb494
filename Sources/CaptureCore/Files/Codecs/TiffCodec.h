#pragma once
// TIFF through libtiff: the first page of any TIFF libtiff's RGBA reader understands, upright;
// written as LZW with the horizontal predictor, premultiplied (associated) alpha as kept in memory,
// the resolution in dots per inch and the colour profile.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"

namespace capture::TiffCodec {

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels = kMaxImagePixels);

// The resolution the decoder would report, from the file's first directory alone (its strips are
// not read); `readable` is false when libtiff cannot open the file.
std::optional<double> horizontalDpiOfFile(const std::string& path, bool& readable);

struct Options {
    double dpi = 72;
};

// Throws CaptureFileError::encodingFailed.
std::vector<uint8_t> encode(const Image& image, const Options& options = Options());

}  // namespace capture::TiffCodec
