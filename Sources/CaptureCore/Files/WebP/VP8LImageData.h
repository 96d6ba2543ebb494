#pragma once
// Writes one image stream of the lossless WebP format (the main image or a transform's
// sub-image): tokens, optional colour cache, one group of five prefix codes and the coded pixels.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "CaptureCore/Files/WebP/VP8LBitWriter.h"
#include "CaptureCore/Files/WebP/VP8LPrefixCode.h"
#include "CaptureCore/Files/WebP/WebPEncoder.h"

namespace capture::VP8L {

// The format's order of the 19 code-length code lengths.
inline constexpr std::array<uint8_t, 19> codeLengthOrder{17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// One symbol of the run-length coded list of code lengths: 0...15 a length, 16 repeats the
// previous length 3...6 times, 17 and 18 give 3...10 and 11...138 zeros; `extra` is the count in
// the symbol's extra bits.
struct CodeLengthSymbol {
    uint8_t symbol;
    uint8_t extra;
    friend bool operator==(const CodeLengthSymbol&, const CodeLengthSymbol&) = default;
};

std::vector<CodeLengthSymbol> codeLengthSymbols(std::span<const uint8_t> lengths);

// Builds the code for the counts (lengths at most 15), writes its description and returns it.
VP8LPrefixCode writeCode(std::span<const uint32_t> counts, VP8LBitWriter& writer);

// The distance code of a copy `distance` pixels back in an image `width` pixels wide.
uint32_t distanceCode(uint32_t distance, int width);

void writeImageData(std::span<const uint32_t> pixels, int width, int height, bool isMain,
                    const WebPEncoder::Options& options, VP8LBitWriter& writer);

}  // namespace capture::VP8L
