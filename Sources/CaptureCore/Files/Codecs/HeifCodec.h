#pragma once
// HEIC (HEVC) and AVIF (AV1) through libheif: the primary image of a file, upright as the file
// says, and encoding at a lossy quality with encoder speeds chosen so a 5K capture is written in
// seconds. The resolution travels in an EXIF block, the colour space as nclx or an ICC profile.

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"

namespace capture::HeifCodec {

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels = kMaxImagePixels);
// The smallest embedded thumbnail whose longer side is at least `longerSide` pixels, else the
// primary image: a preview never comes out smaller than asked because the file's own is small.
std::optional<DecodedImage> decodeThumbnail(const uint8_t* data, size_t size, int longerSide);

// The resolution the decoder would report (the primary image's EXIF block), read from the file's
// boxes without decoding a pixel; nothing when the bytes are no readable HEIF or say none.
// `readable` tells the two apart.
std::optional<double> horizontalDpi(const uint8_t* data, size_t size, bool& readable);

enum class Compression { hevc, av1 };

struct Options {
    Compression compression = Compression::hevc;
    double quality = 0.9;  // 0…1
    double dpi = 72;
};

// Throws CaptureFileError::encodingFailed (also when libheif has no encoder for the compression).
std::vector<uint8_t> encode(const Image& image, const Options& options = Options());

bool encoderAvailable(Compression compression);

}  // namespace capture::HeifCodec
