#pragma once
// CaptureCore/Files/WebP: the system's own lossless WebP encoder.
// The system's own lossless WebP writer: 32-bit ARGB pixels in, a RIFF "WEBP" file with a "VP8L"
// bitstream out (with "VP8X" and "ICCP" before it when a colour profile travels along). Decoding the
// file gives back exactly the pixels that were encoded.

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture {

namespace WebPEncoder {

// The format stores width − 1 and height − 1 in 14 bits each.
inline constexpr int maxDimension = 16384;

struct Options {
    // Try the colour-indexing transform (images of at most 256 colours).
    bool palette = true;
    // Subtract green from red and blue (when no palette is used).
    bool subtractGreen = true;
    // Spatial prediction (when no palette is used).
    bool predictor = true;
    // log2 of the predictor tile side, clamped to 2...9.
    int predictorBits = 4;
    // One predictor mode (clamped to 0...13) for every tile instead of choosing per tile.
    std::optional<int> forcedPredictor;
    // LZ77 search; off writes every pixel as a literal.
    bool backwardReferences = true;
    // log2 of the colour-cache size, clamped to 0...11; nothing means chosen per image.
    std::optional<int> colorCacheBits;

    // The simplest valid stream: no transform, literals only, no colour cache.
    static const Options plain;

    friend bool operator==(const Options&, const Options&) = default;
};

inline const Options Options::plain{false, false, false, 4, std::nullopt, false, 0};

// No user text: the caller logs and falls back to another format.
class EncodeError : public std::exception {
public:
    enum Kind { tooLarge, unreadable };
    explicit EncodeError(Kind kind) noexcept : kind_(kind) {}
    Kind kind() const noexcept { return kind_; }
    const char* what() const noexcept override;

private:
    Kind kind_;
};

// Straight (not premultiplied) ARGB pixels, row-major from the top-left, with the profile to embed.
struct ArgbPixels {
    std::vector<uint32_t> pixels;
    std::optional<std::vector<uint8_t>> icc;
};

// Pixels of `image` as straight ARGB in the image's own RGB colour space. The profile is that of
// the colour space unless it is sRGB; grey pixels count as sRGB and carry none. Throws unreadable
// for a null image.
ArgbPixels argbPixels(const Image& image);

// The file for `image`. Throws tooLarge when a side is outside 1...16384 (before reading pixels).
std::vector<uint8_t> encode(const Image& image, const Options& options = Options());

// The file for pixels already in ARGB form. Throws tooLarge for a side outside 1...16384 and
// unreadable when the pixel count is not width × height.
std::vector<uint8_t> encode(std::vector<uint32_t> argb, int width, int height,
                            const std::optional<std::vector<uint8_t>>& iccProfile, const Options& options = Options());

// The RIFF wrapper around a VP8L bitstream; an empty profile counts as none.
std::vector<uint8_t> container(std::span<const uint8_t> vp8l, int width, int height, bool hasAlpha,
                               const std::optional<std::vector<uint8_t>>& icc);

}  // namespace WebPEncoder

namespace VP8L {

// The lossless bitstream: header, transforms, main image. The pixels are consumed.
std::vector<uint8_t> encode(std::vector<uint32_t> pixels, int width, int height, bool hasAlpha,
                            const WebPEncoder::Options& options);

}  // namespace VP8L

}  // namespace capture
