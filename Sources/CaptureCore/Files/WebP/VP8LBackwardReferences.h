#pragma once
// Greedy LZ77 over the pixels of one image stream, with shortcuts for runs of equal pixels and
// repeated rows, and the estimate of the colour-cache size that suits the resulting tokens.

#include <cstdint>
#include <span>
#include <vector>

namespace capture::VP8L {

struct Token {
    bool isCopy = false;
    // 1 for a literal, 3...4096 for a copy.
    uint16_t length = 1;
    // The ARGB pixel of a literal, or the copy distance in pixels back along the row-major array.
    uint32_t value = 0;

    static Token literal(uint32_t pixel) { return {false, 1, pixel}; }
    static Token copy(uint32_t length, uint32_t distance) { return {true, static_cast<uint16_t>(length), distance}; }
    friend bool operator==(const Token&, const Token&) = default;
};

inline constexpr uint32_t kMaxCopyLength = 4096;
// The largest distance the format can code (distance code d + 120 must fit in 2^20).
inline constexpr uint32_t kMaxCopyDistance = (1u << 20) - 120;

std::vector<Token> backwardReferences(std::span<const uint32_t> pixels, int width);

// log2 of the colour-cache size to use with these tokens: 0, 4, 7 or 10.
int chooseCacheBits(std::span<const Token> tokens);
// The same for a stream written as literals only.
int chooseCacheBitsForLiterals(std::span<const uint32_t> pixels);

}  // namespace capture::VP8L
