#pragma once
// A length-limited canonical prefix code for one alphabet of the lossless WebP format.

#include <cstdint>
#include <span>
#include <vector>

#include "CaptureCore/Files/WebP/VP8LBitWriter.h"

namespace capture {

struct VP8LPrefixCode {
    // Code length per symbol; 0 for a symbol that does not occur.
    std::vector<uint8_t> codeLengths;
    // Code of every symbol, bit-reversed so that it can be written least-significant bit first.
    std::vector<uint16_t> codes;
    // Bits actually written per symbol: the code length, or 0 for every symbol when fewer than two
    // symbols are used (a decoder reads nothing for a one-symbol code).
    std::vector<uint8_t> bitCounts;

    VP8LPrefixCode() = default;
    // The canonical (DEFLATE-style) code for the given lengths, each at most 15.
    explicit VP8LPrefixCode(std::vector<uint8_t> lengths);

    // Huffman code lengths for the symbol counts, none longer than `limit`. Small counts are raised
    // to a doubling floor until the tree fits, which keeps the code complete.
    static std::vector<uint8_t> lengths(std::span<const uint32_t> counts, int limit);

    void write(VP8LBitWriter& writer, uint32_t symbol) const { writer.putBits(codes[symbol], bitCounts[symbol]); }
};

}  // namespace capture
