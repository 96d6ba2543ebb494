#pragma once
// Helpers of the WebP tests: small generated images, decoding with libwebp, reading the RIFF
// chunks, and an independent reader of the lossless bitstream's structure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::test {

// Deterministic pseudo-random numbers (xorshift), the same on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return static_cast<uint32_t>(s_ >> 16);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

private:
    uint64_t s_;
};

// Builds an image from straight ARGB values (stored premultiplied, as every Image is).
Image imageFromStraight(int width, int height, const std::vector<uint32_t>& argb,
                        ColorSpace space = ColorSpace::sRGB());

// Named fixtures of the round-trip tests.
struct Fixture {
    std::string name;
    Image image;
};
std::vector<Fixture> roundTripFixtures();

struct Decoded {
    int width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<uint32_t> argb;
};
// libwebp's decoding of a file; nothing when it refuses the file.
std::optional<Decoded> decodeWithLibwebp(std::span<const uint8_t> file);

struct Chunk {
    std::string code;
    std::vector<uint8_t> payload;
};
// The chunks after "RIFF" size "WEBP"; nothing when the framing is broken (sizes, padding).
std::optional<std::vector<Chunk>> riffChunks(std::span<const uint8_t> file);

// What the lossless bitstream declares, read without libwebp.
struct StreamInfo {
    int width = 0, height = 0;
    int cacheBits = 0;
    size_t literals = 0, copies = 0, cacheHits = 0;
};
struct BitstreamInfo {
    int width = 0, height = 0;
    bool alphaHint = false;
    int version = 0;
    std::vector<int> transforms;
    // Sub-images in the order written, the main image last.
    std::vector<StreamInfo> streams;
};
// Throws std::runtime_error on anything malformed.
BitstreamInfo inspectVP8L(std::span<const uint8_t> vp8l);

class BitReader;
// The code lengths of one prefix-code description as a decoder reads them (simple or normal form).
std::vector<int> readCodeLengths(BitReader& reader, int alphabet);

// Least-significant-bit-first reader.
class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint32_t bits(int n);
    size_t position() const { return pos_; }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

}  // namespace capture::test
