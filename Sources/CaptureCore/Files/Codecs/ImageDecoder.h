#pragma once
// CaptureCore/Files/Codecs: reading and writing each image format, colour profiles, EXIF.
// Reads the first image of a PNG, JPEG, TIFF, HEIC/AVIF, WebP or GIF file into an Image. Every
// decoder checks the size in the header against imageDimensionsAllowed() before it allocates a
// pixel, so a small file that claims a huge image costs nothing.

#include <cstdint>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture {

struct DecodedImage {
    Image image;  // scale 1; the file's resolution is reported beside it
    std::optional<double> dpiX, dpiY;
};

namespace ImageDecoder {

enum class Container { png, jpeg, tiff, heif, webp, gif };

// The largest file the readers take; larger ones, and anything but a regular file, are refused
// before a byte is read.
inline constexpr uint64_t kMaxFileBytes = uint64_t(2) << 30;

// The container the leading bytes announce, if any.
std::optional<Container> sniff(const uint8_t* data, size_t size);

// Nothing when the bytes are not a readable image or the image is larger than allowed: 16384 a
// side and `maxPixels` (at most kMaxImagePixels), both checked against the header before a pixel
// is allocated.
std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels = kMaxImagePixels);
std::optional<DecodedImage> decodeFile(const std::string& path, int64_t maxPixels = kMaxImagePixels);

// The first image, upright, at the cheapest size whose longer side is still at least
// `longerSide` (or the full image when it is smaller): JPEG decodes at a DCT scaling, PNG averages
// whole blocks as its rows arrive, HEIF takes an embedded thumbnail that is large enough, other
// formats decode whole. The caller shrinks the
// rest of the way.
std::optional<DecodedImage> decodeForThumbnail(const uint8_t* data, size_t size, int longerSide);
std::optional<DecodedImage> decodeFileForThumbnail(const std::string& path, int longerSide);

}  // namespace ImageDecoder

}  // namespace capture
