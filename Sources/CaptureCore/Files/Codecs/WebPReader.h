#pragma once
// Reading WebP through libwebp (still images and the first frame of an animation, with the ICC
// profile). Writing WebP is the system's own encoder, not this.

#include <cstdint>
#include <optional>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"

namespace capture::WebPReader {

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels = kMaxImagePixels);

}  // namespace capture::WebPReader
