#include "CaptureCore/Files/Codecs/ImageDecoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "CaptureCore/Files/Codecs/GifReader.h"
#include "CaptureCore/Files/Codecs/HeifCodec.h"
#include "CaptureCore/Files/Codecs/JpegCodec.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Files/Codecs/TiffCodec.h"
#include "CaptureCore/Files/Codecs/WebPReader.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::ImageDecoder {

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels) {
    auto container = sniff(data, size);
    if (!container) return std::nullopt;
    try {
        switch (*container) {
            case Container::png: return PngCodec::decode(data, size, maxPixels);
            case Container::jpeg: return JpegCodec::decode(data, size, maxPixels);
            case Container::tiff: return TiffCodec::decode(data, size, maxPixels);
            case Container::heif: return HeifCodec::decode(data, size, maxPixels);
            case Container::webp: return WebPReader::decode(data, size, maxPixels);
            case Container::gif: return GifReader::decode(data, size, maxPixels);
        }
    } catch (const std::bad_alloc&) {
        // Within the size limit but more than this machine can hold right now.
    }
    return std::nullopt;
}

// Read rather than mapped: a file shortened by another program while we decode would end a
// mapping's reader with SIGBUS.
static std::optional<std::vector<uint8_t>> readImageFile(const std::string& path) {
    return readFileBytes(path, kMaxFileBytes);
}

std::optional<DecodedImage> decodeFile(const std::string& path, int64_t maxPixels) {
    auto bytes = readImageFile(path);
    if (!bytes) return std::nullopt;
    return decode(bytes->data(), bytes->size(), maxPixels);
}

std::optional<DecodedImage> decodeForThumbnail(const uint8_t* data, size_t size, int longerSide) {
    auto container = sniff(data, size);
    if (!container) return std::nullopt;
    try {
        if (*container == Container::jpeg) return JpegCodec::decodeReduced(data, size, longerSide);
        if (*container == Container::png) return PngCodec::decodeReduced(data, size, longerSide);
        if (*container == Container::heif) return HeifCodec::decodeThumbnail(data, size, longerSide);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return decode(data, size);
}

std::optional<DecodedImage> decodeFileForThumbnail(const std::string& path, int longerSide) {
    auto bytes = readImageFile(path);
    if (!bytes) return std::nullopt;
    return decodeForThumbnail(bytes->data(), bytes->size(), longerSide);
}

}  // namespace capture::ImageDecoder
