#pragma once
// The first frame of a GIF through giflib, placed on the file's logical screen (transparent
// where the frame does not reach). Only the records up to that frame are read, so a long
// animation costs no more than its first picture.

#include <cstdint>
#include <optional>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"

namespace capture::GifReader {

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels = kMaxImagePixels);

}  // namespace capture::GifReader
