#pragma once
// The reversible pixel transforms of the lossless WebP format as this encoder uses them: colour
// indexing with pixel bundling for images of few colours, otherwise subtract green and the spatial
// predictor with a mode chosen per tile.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace capture::VP8L {

// Predictor modes tried per tile, in order: L, T, Select, ClampAddSubtractFull,
// ClampAddSubtractHalf, Average2(L, T). On a tie the earlier one wins.
inline constexpr std::array<int, 6> predictorCandidates{1, 2, 11, 12, 13, 7};

// The format's predictor `mode` (0...13; above 13 behaves as 13) from the left, top, top-left and
// top-right neighbours.
uint32_t prediction(int mode, uint32_t left, uint32_t top, uint32_t topLeft, uint32_t topRight);

struct Prediction {
    std::vector<uint32_t> residuals;
    // One pixel per tile: alpha 255, the mode in the green byte.
    std::vector<uint32_t> modes;
    int tilesX = 0;
    int tilesY = 0;
};

// Chooses a mode per tile of side 2^bits (bits 2...9) and turns the pixels into residuals. The
// pixels are taken by value and rewritten in place; `forced` gives every tile that mode (clamped
// to 0...13).
Prediction predict(std::vector<uint32_t> pixels, int width, int height, int bits, std::optional<int> forced);

// The distinct colours in ascending order, or nothing when there are more than `limit`.
std::optional<std::vector<uint32_t>> palette(std::span<const uint32_t> pixels, size_t limit);

struct Bundled {
    std::vector<uint32_t> pixels;
    int width = 0;
};

// Palette indices packed into the green byte, 8, 4, 2 or 1 per pixel by palette size. The pixels
// are taken by value and packed in place.
Bundled bundle(std::vector<uint32_t> pixels, int width, int height, std::span<const uint32_t> palette);

// The colour-indexing transform's width shift for a palette of `size` colours.
int bundleShift(size_t size);

// Per channel red − green and blue − green, modulo 256.
void subtractGreen(std::span<uint32_t> pixels);

}  // namespace capture::VP8L
