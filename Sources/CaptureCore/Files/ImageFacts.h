#pragma once
// The displayed pixel size of an image file without decoding its pixels where the header says it:
// PNG (IHDR), JPEG (frame header, turned by the EXIF orientation) and GIF (logical screen, the
// size of its first frame's canvas). Other containers are decoded, since their readers give no
// header-only path. Thread: any.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::ImageFacts {

// Width × height as shown (orientations 5…8 swap them); nothing for bytes that are no readable
// image or claim a size beyond imageDimensionsAllowed().
std::optional<Size> pixelSize(const uint8_t* data, size_t size);
std::optional<Size> pixelSizeOfFile(const std::string& path);

// The horizontal resolution of a PNG file as its decoder reports it (the pHYs chunk in pixels per
// metre, in dots per inch), read from the chunks before the image data. `known` is false for a file
// that is no PNG or whose chunks end before the image data: the caller decodes it instead.
struct Resolution {
    bool known = false;
    std::optional<double> dpiX;
};
Resolution pngResolutionOfFile(const std::string& path);

// The horizontal resolution of any image file as its decoder reports it, from its headers alone:
// PNG pHYs, JPEG JFIF density or else EXIF, TIFF and HEIF tags (turned with the picture, as the
// decoder does); WebP and GIF say none. Opening a 24-megapixel JPEG no longer decodes it a second
// time to learn its scale. `known` is false only when the headers could not be read to the end
// (a damaged or truncated file, or no regular file): the caller may then decode.
Resolution resolutionOfFile(const std::string& path);

}  // namespace capture::ImageFacts
