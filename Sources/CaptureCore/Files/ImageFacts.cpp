#include "CaptureCore/Files/ImageFacts.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "CaptureCore/Files/Codecs/ExifMetadata.h"
#include "CaptureCore/Files/Codecs/HeifCodec.h"
#include "CaptureCore/Files/Codecs/TiffCodec.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::ImageFacts {

namespace {

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t bigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint16_t littleEndian16(const uint8_t* p) { return uint16_t(p[1] << 8 | p[0]); }

std::optional<Size> checked(int64_t width, int64_t height, int orientation = 1) {
    if (width < 1 || height < 1 || !imageDimensionsAllowed(width, height)) return std::nullopt;
    if (orientation > 4) std::swap(width, height);
    return Size{double(width), double(height)};
}

std::optional<Size> pngSize(const uint8_t* data, size_t size) {
    // Signature, then the IHDR chunk (length, type) whose data starts with width and height.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
    return checked(bigEndian32(data + 16), bigEndian32(data + 20));
}

std::optional<Size> gifSize(const uint8_t* data, size_t size) {
    if (size < 10) return std::nullopt;
    return checked(littleEndian16(data + 6), littleEndian16(data + 8));
}

bool isFrameMarker(uint8_t marker) {
    // SOF0…SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<Size> jpegSize(const uint8_t* data, size_t size) {
    int orientation = 1;
    bool exifSeen = false;
    size_t at = 2;  // after SOI
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return std::nullopt;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame header before the scan
        const size_t length = bigEndian16(data + at + 2);
        if (length < 2 || at + 2 + length > size) return std::nullopt;
        const uint8_t* payload = data + at + 4;
        const size_t payloadSize = length - 2;
        if (marker == 0xE1 && !exifSeen && payloadSize > 6 && std::memcmp(payload, "Exif\0\0", 6) == 0) {
            orientation = ExifMetadata::read(payload, payloadSize).orientation;
            exifSeen = true;
        } else if (isFrameMarker(marker)) {
            if (payloadSize < 5) return std::nullopt;
            return checked(bigEndian16(payload + 3), bigEndian16(payload + 1), orientation);
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Size> pixelSize(const uint8_t* data, size_t size) {
    if (!data) return std::nullopt;
    const std::optional<ImageDecoder::Container> container = ImageDecoder::sniff(data, size);
    if (!container) return std::nullopt;
    switch (*container) {
        case ImageDecoder::Container::png: return pngSize(data, size);
        case ImageDecoder::Container::jpeg: return jpegSize(data, size);
        case ImageDecoder::Container::gif: return gifSize(data, size);
        default: break;
    }
    // The decoders turn pictures upright, so the decoded size is the displayed one.
    const std::optional<DecodedImage> decoded = ImageDecoder::decode(data, size);
    if (!decoded || decoded->image.isNull()) return std::nullopt;
    return checked(decoded->image.width(), decoded->image.height());
}

std::optional<Size> pixelSizeOfFile(const std::string& path) {
    // The headers that say the size sit near the start: try a prefix before reading it all.
    bool whole = false;
    const std::optional<std::vector<uint8_t>> prefix = readFilePrefix(path, 256 * 1024, whole);
    if (!prefix) return std::nullopt;
    const auto container = ImageDecoder::sniff(prefix->data(), prefix->size());
    if (!container) return std::nullopt;
    const bool headerOnly = *container == ImageDecoder::Container::png ||
                            *container == ImageDecoder::Container::jpeg ||
                            *container == ImageDecoder::Container::gif;
    if (headerOnly || whole) {
        if (auto size = pixelSize(prefix->data(), prefix->size())) return size;
        if (whole) return std::nullopt;
    }
    const std::optional<std::vector<uint8_t>> bytes = readFileBytes(path, ImageDecoder::kMaxFileBytes);
    if (!bytes) return std::nullopt;
    return pixelSize(bytes->data(), bytes->size());
}

Resolution pngResolutionOfFile(const std::string& path) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::error_code error;
    const int fd = openRegularFile(path, error);
    if (fd < 0) return {};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    uint64_t at = 0;
    auto read = [&](uint8_t* into, size_t n) {
        for (size_t done = 0; done < n;) {
            const ssize_t got = ::pread(fd, into + done, n - done, off_t(at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += size_t(got);
        }
        at += n;
        return true;
    };
    uint8_t head[8];
    if (!read(head, 8) || std::memcmp(head, signature, 8) != 0) return {};
    // The decoder reads pHYs only before the first IDAT: so does this walk.
    for (int chunks = 0; chunks < 4096; ++chunks) {
        uint8_t header[8];
        if (!read(header, 8)) return {};
        const uint32_t length = bigEndian32(header);
        if (length > 0x7fffffffu) return {};
        const std::string type(reinterpret_cast<const char*>(header + 4), 4);
        if (type == "IDAT" || type == "IEND") return {true, std::nullopt};
        if (type == "pHYs" && length == 9) {
            uint8_t body[9];
            if (!read(body, 9)) return {};
            const uint32_t x = bigEndian32(body), y = bigEndian32(body + 4);
            if (body[8] == 1 && x > 0 && y > 0) return {true, x * 0.0254};
            return {true, std::nullopt};
        }
        at += uint64_t(length) + 4;
    }
    return {};
}

namespace {

// The resolution the JPEG decoder reports: the JFIF density when it has a unit, else the EXIF
// block's, swapped for a turned picture. Markers are walked up to the first scan, as libjpeg does.
Resolution jpegResolution(const uint8_t* data, size_t size) {
    std::optional<double> jfifX, jfifY;
    bool jfifSeen = false, exifSeen = false;
    ExifMetadata::Values exif;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return {};
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9) return {};
        if (marker == 0xDA) {
            std::optional<double> x = jfifX, y = jfifY;
            if (!x || !y) x = exif.dpiX, y = exif.dpiY;
            if (exif.orientation >= 5) std::swap(x, y);
            return {true, x};
        }
        const size_t length = bigEndian16(data + at + 2);
        if (length < 2 || at + 2 + length > size) return {};
        const uint8_t* payload = data + at + 4;
        const size_t payloadSize = length - 2;
        if (marker == 0xE0 && !jfifSeen && payloadSize >= 12 && std::memcmp(payload, "JFIF\0", 5) == 0) {
            jfifSeen = true;
            const uint8_t unit = payload[7];
            const uint16_t x = bigEndian16(payload + 8), y = bigEndian16(payload + 10);
            if ((unit == 1 || unit == 2) && x > 0 && y > 0) {
                const double perInch = unit == 2 ? 2.54 : 1;
                jfifX = x * perInch;
                jfifY = y * perInch;
            }
        } else if (marker == 0xE1 && !exifSeen && payloadSize > 6 && std::memcmp(payload, "Exif\0\0", 6) == 0) {
            exif = ExifMetadata::read(payload, payloadSize);
            exifSeen = true;
        }
        at += 2 + length;
    }
    return {};
}

}  // namespace

Resolution resolutionOfFile(const std::string& path) {
    // A FIFO or a device would block or never end: no header to read there.
    bool whole = false;
    const std::optional<std::vector<uint8_t>> head = readFilePrefix(path, 256 * 1024, whole);
    if (!head) return {};
    const std::vector<uint8_t>& prefix = *head;
    const auto container = ImageDecoder::sniff(prefix.data(), prefix.size());
    if (!container) return {true, std::nullopt};  // no image the decoder reads: no resolution either
    switch (*container) {
        case ImageDecoder::Container::png: return pngResolutionOfFile(path);
        case ImageDecoder::Container::jpeg: return jpegResolution(prefix.data(), prefix.size());
        case ImageDecoder::Container::tiff: {
            // The directory often follows the strips, at the end of the file: libtiff seeks to it.
            bool readable = false;
            const std::optional<double> dpi = TiffCodec::horizontalDpiOfFile(path, readable);
            return {readable, dpi};
        }
        case ImageDecoder::Container::heif: {
            // libheif parses the boxes and leaves the coded image alone.
            std::optional<std::vector<uint8_t>> bytes;
            if (!whole) {
                bytes = readFileBytes(path);
                if (!bytes) return {};
            }
            const std::vector<uint8_t>& all = whole ? prefix : *bytes;
            bool readable = false;
            std::optional<double> dpi = HeifCodec::horizontalDpi(all.data(), all.size(), readable);
            return {readable, dpi};
        }
        case ImageDecoder::Container::webp:
        case ImageDecoder::Container::gif: return {true, std::nullopt};
    }
    return {};
}

}  // namespace capture::ImageFacts
