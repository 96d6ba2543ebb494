#include <cstring>
#include <string_view>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"

// Apart from the decoders: a caller that only tells formats apart links none of their libraries.

namespace capture::ImageDecoder {

namespace {

bool startsWith(const uint8_t* d, size_t n, std::string_view magic, size_t at = 0) {
    return n >= at + magic.size() && std::memcmp(d + at, magic.data(), magic.size()) == 0;
}

bool isHeifBrand(const uint8_t* brand) {
    static constexpr std::string_view kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                                   "mif1", "msf1", "avif", "avis"};
    for (auto b : kBrands)
        if (std::memcmp(brand, b.data(), 4) == 0) return true;
    return false;
}

}  // namespace

std::optional<Container> sniff(const uint8_t* d, size_t n) {
    if (!d) return std::nullopt;
    if (startsWith(d, n, "\x89PNG\r\n\x1a\n")) return Container::png;
    if (startsWith(d, n, "\xFF\xD8\xFF")) return Container::jpeg;
    if (startsWith(d, n, std::string_view("II*\0", 4)) || startsWith(d, n, std::string_view("MM\0*", 4)) ||
        startsWith(d, n, std::string_view("II+\0", 4)) || startsWith(d, n, std::string_view("MM\0+", 4)))
        return Container::tiff;
    if (startsWith(d, n, "RIFF") && startsWith(d, n, "WEBP", 8)) return Container::webp;
    if (startsWith(d, n, "GIF87a") || startsWith(d, n, "GIF89a")) return Container::gif;
    if (startsWith(d, n, "ftyp", 4) && n >= 12) {
        // The major brand, then the compatible brands of the ftyp box.
        uint32_t boxSize = uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
        if (isHeifBrand(d + 8)) return Container::heif;
        for (size_t off = 16; off + 4 <= n && off + 4 <= boxSize; off += 4)
            if (isHeifBrand(d + off)) return Container::heif;
    }
    return std::nullopt;
}

}  // namespace capture::ImageDecoder
