#include "CaptureCore/Files/WebP/VP8LTransforms.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

namespace capture::VP8L {

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

inline uint32_t average2(uint32_t a, uint32_t b) { return (((a ^ b) & 0xFEFEFEFEu) >> 1) + (a & b); }

// Per-channel a − b modulo 256; the guard bytes absorb the borrows.
inline uint32_t subPixels(uint32_t a, uint32_t b) {
    const uint32_t ag = 0x00FF00FFu + (a & 0xFF00FF00u) - (b & 0xFF00FF00u);
    const uint32_t rb = 0xFF00FF00u + (a & 0x00FF00FFu) - (b & 0x00FF00FFu);
    return (ag & 0xFF00FF00u) | (rb & 0x00FF00FFu);
}

inline int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }
inline uint32_t clamp255(int v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline uint32_t select(uint32_t left, uint32_t top, uint32_t topLeft) {
    // Distances of the gradient estimate L + T − TL to L and to T, summed over the channels.
    int toLeft = 0, toTop = 0;
    for (int s = 0; s < 32; s += 8) {
        toLeft += std::abs(channel(top, s) - channel(topLeft, s));
        toTop += std::abs(channel(left, s) - channel(topLeft, s));
    }
    return toLeft < toTop ? left : top;
}

inline uint32_t clampAddSubtractFull(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) out |= clamp255(channel(a, s) + channel(b, s) - channel(c, s)) << s;
    return out;
}

inline uint32_t clampAddSubtractHalf(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const int ca = channel(a, s);
        // C++ division truncates toward zero, exactly as the format defines it.
        out |= clamp255(ca + (ca - channel(b, s)) / 2) << s;
    }
    return out;
}

template <int Mode>
inline uint32_t predictOf(uint32_t L, uint32_t T, uint32_t TL, uint32_t TR) {
    if constexpr (Mode == 0) return kBlack;
    else if constexpr (Mode == 1) return L;
    else if constexpr (Mode == 2) return T;
    else if constexpr (Mode == 3) return TR;
    else if constexpr (Mode == 4) return TL;
    else if constexpr (Mode == 5) return average2(average2(L, TR), T);
    else if constexpr (Mode == 6) return average2(L, TL);
    else if constexpr (Mode == 7) return average2(L, T);
    else if constexpr (Mode == 8) return average2(TL, T);
    else if constexpr (Mode == 9) return average2(T, TR);
    else if constexpr (Mode == 10) return average2(average2(L, TL), average2(T, TR));
    else if constexpr (Mode == 11) return select(L, T, TL);
    else if constexpr (Mode == 12) return clampAddSubtractFull(L, T, TL);
    else return clampAddSubtractHalf(average2(L, T), TL);
}

// min(r, 256 − r) per residual byte.
constexpr std::array<uint8_t, 256> kByteCost = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i <= 128 ? i : 256 - i);
    return t;
}();

inline uint32_t residualCost(uint32_t r) {
    return kByteCost[r & 0xFF] + kByteCost[(r >> 8) & 0xFF] + kByteCost[(r >> 16) & 0xFF] + kByteCost[r >> 24];
}

// Row segments [x0, x1) of a row that has a row above and x0 ≥ 1, so every neighbour exists; the
// top-right of the last column is the first pixel of the same row, i.e. index i − w + 1.
template <int Mode>
uint64_t segmentCost(const uint32_t* row, size_t w, size_t x0, size_t x1) {
    uint64_t cost = 0;
    for (size_t x = x0; x < x1; ++x) {
        const uint32_t* p = row + x;
        cost += residualCost(subPixels(p[0], predictOf<Mode>(p[-1], p[-static_cast<ptrdiff_t>(w)],
                                                              p[-static_cast<ptrdiff_t>(w) - 1],
                                                              p[-static_cast<ptrdiff_t>(w) + 1])));
    }
    return cost;
}

// In place, right to left, so that every neighbour read is still the original pixel.
template <int Mode>
void segmentResiduals(uint32_t* row, size_t w, size_t x0, size_t x1) {
    for (size_t x = x1; x-- > x0;) {
        uint32_t* p = row + x;
        p[0] = subPixels(p[0], predictOf<Mode>(p[-1], p[-static_cast<ptrdiff_t>(w)], p[-static_cast<ptrdiff_t>(w) - 1],
                                               p[-static_cast<ptrdiff_t>(w) + 1]));
    }
}

using CostFn = uint64_t (*)(const uint32_t*, size_t, size_t, size_t);
using ResidualFn = void (*)(uint32_t*, size_t, size_t, size_t);

template <size_t... M>
constexpr std::array<CostFn, sizeof...(M)> costTable(std::index_sequence<M...>) {
    return {&segmentCost<static_cast<int>(M)>...};
}
template <size_t... M>
constexpr std::array<ResidualFn, sizeof...(M)> residualTable(std::index_sequence<M...>) {
    return {&segmentResiduals<static_cast<int>(M)>...};
}
constexpr auto kCost = costTable(std::make_index_sequence<14>{});
constexpr auto kResiduals = residualTable(std::make_index_sequence<14>{});

int clampMode(int mode) { return std::clamp(mode, 0, 13); }

}  // namespace

uint32_t prediction(int mode, uint32_t L, uint32_t T, uint32_t TL, uint32_t TR) {
    switch (clampMode(mode)) {
        case 0: return predictOf<0>(L, T, TL, TR);
        case 1: return predictOf<1>(L, T, TL, TR);
        case 2: return predictOf<2>(L, T, TL, TR);
        case 3: return predictOf<3>(L, T, TL, TR);
        case 4: return predictOf<4>(L, T, TL, TR);
        case 5: return predictOf<5>(L, T, TL, TR);
        case 6: return predictOf<6>(L, T, TL, TR);
        case 7: return predictOf<7>(L, T, TL, TR);
        case 8: return predictOf<8>(L, T, TL, TR);
        case 9: return predictOf<9>(L, T, TL, TR);
        case 10: return predictOf<10>(L, T, TL, TR);
        case 11: return predictOf<11>(L, T, TL, TR);
        case 12: return predictOf<12>(L, T, TL, TR);
        default: return predictOf<13>(L, T, TL, TR);
    }
}

Prediction predict(std::vector<uint32_t> pixels, int width, int height, int bits, std::optional<int> forced) {
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t side = size_t{1} << bits;
    Prediction out;
    out.tilesX = static_cast<int>((w + side - 1) >> bits);
    out.tilesY = static_cast<int>((h + side - 1) >> bits);
    std::vector<uint8_t> tileMode(static_cast<size_t>(out.tilesX) * out.tilesY, 1);
    uint32_t* px = pixels.data();

    for (int ty = 0; ty < out.tilesY; ++ty) {
        const size_t top = static_cast<size_t>(ty) << bits, bottom = std::min(top + side, h);
        for (int tx = 0; tx < out.tilesX; ++tx) {
            const size_t left = static_cast<size_t>(tx) << bits, right = std::min(left + side, w);
            uint8_t& mode = tileMode[static_cast<size_t>(ty) * out.tilesX + tx];
            if (forced) {
                mode = static_cast<uint8_t>(clampMode(*forced));
                continue;
            }
            // Row 0 and column 0 are predicted the same whatever the mode, so they are not sampled.
            const size_t firstRow = std::max<size_t>(top, 1), firstCol = std::max<size_t>(left, 1);
            if (firstRow >= bottom || firstCol >= right) continue;
            uint64_t best = std::numeric_limits<uint64_t>::max();
            for (int candidate : predictorCandidates) {
                uint64_t sum = 0;
                bool abandoned = false;
                for (size_t y = firstRow; y < bottom; y += 2) {
                    if (sum >= best) {
                        abandoned = true;
                        break;
                    }
                    sum += kCost[candidate](px + y * w, w, firstCol, right);
                }
                if (!abandoned && sum < best) {
                    best = sum;
                    mode = static_cast<uint8_t>(candidate);
                    if (best == 0) break;
                }
            }
        }
    }

    // Residuals, bottom-right to top-left in place: a pixel's neighbours all come earlier in the
    // array and are still untouched when it is rewritten.
    for (size_t y = h; y-- > 0;) {
        uint32_t* row = px + y * w;
        if (y == 0) {
            for (size_t x = w; x-- > 1;) row[x] = subPixels(row[x], row[x - 1]);
            row[0] = subPixels(row[0], kBlack);
            break;
        }
        const uint8_t* modes = tileMode.data() + (y >> bits) * static_cast<size_t>(out.tilesX);
        for (int tx = out.tilesX; tx-- > 0;) {
            const size_t left = static_cast<size_t>(tx) << bits, right = std::min(left + side, w);
            const size_t from = std::max<size_t>(left, 1);
            if (from < right) kResiduals[modes[tx]](row, w, from, right);
        }
        row[0] = subPixels(row[0], row[-static_cast<ptrdiff_t>(w)]);
    }

    out.modes.resize(tileMode.size());
    for (size_t t = 0; t < tileMode.size(); ++t) out.modes[t] = kBlack | (static_cast<uint32_t>(tileMode[t]) << 8);
    out.residuals = std::move(pixels);
    return out;
}

namespace {

// Open addressing over a power-of-two table; the start slot is the colour's multiplicative hash.
class ColorIndexTable {
public:
    explicit ColorIndexTable(size_t slots)
        : shift_(32 - std::countr_zero(slots)), mask_(slots - 1), colors_(slots), index_(slots, -1) {}

    // The slot holding `color`, or the empty slot where it belongs.
    size_t find(uint32_t color) const {
        size_t s = (color * 0x1E35A7BDu) >> shift_;
        while (index_[s] >= 0 && colors_[s] != color) s = (s + 1) & mask_;
        return s;
    }
    bool occupied(size_t slot) const { return index_[slot] >= 0; }
    int index(size_t slot) const { return index_[slot]; }
    void set(size_t slot, uint32_t color, int index) {
        colors_[slot] = color;
        index_[slot] = index;
    }

private:
    int shift_;
    size_t mask_;
    std::vector<uint32_t> colors_;
    std::vector<int> index_;
};

size_t tableSlotsFor(size_t limit) { return std::max<size_t>(1024, std::bit_ceil(limit * 2 + 1)); }

}  // namespace

std::optional<std::vector<uint32_t>> palette(std::span<const uint32_t> pixels, size_t limit) {
    ColorIndexTable table(tableSlotsFor(limit));
    std::vector<uint32_t> colors;
    colors.reserve(std::min<size_t>(limit, 256));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t color = pixels[i];
        if (i > 0 && color == pixels[i - 1]) continue;
        const size_t slot = table.find(color);
        if (table.occupied(slot)) continue;
        if (colors.size() == limit) return std::nullopt;
        table.set(slot, color, static_cast<int>(colors.size()));
        colors.push_back(color);
    }
    std::sort(colors.begin(), colors.end());
    return colors;
}

int bundleShift(size_t size) {
    if (size <= 2) return 3;
    if (size <= 4) return 2;
    if (size <= 16) return 1;
    return 0;
}

Bundled bundle(std::vector<uint32_t> pixels, int width, int height, std::span<const uint32_t> palette) {
    ColorIndexTable table(tableSlotsFor(palette.size()));
    for (size_t k = 0; k < palette.size(); ++k) table.set(table.find(palette[k]), palette[k], static_cast<int>(k));

    const int shift = bundleShift(palette.size());
    const int bitsPerIndex = 8 >> shift;
    const size_t perPacked = size_t{1} << shift;
    Bundled out;
    out.width = (width + static_cast<int>(perPacked) - 1) >> shift;
    const size_t w = static_cast<size_t>(width), pw = static_cast<size_t>(out.width);

    uint32_t lastColor = 0;
    uint32_t lastIndex = 0;
    bool haveLast = false;
    uint32_t* px = pixels.data();
    // Packed pixel k of row y lands at y·pw + k, never after its first source pixel y·w + k·2^shift,
    // and all of its sources are read before it is stored: packing in place is safe.
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        const uint32_t* in = px + y * w;
        uint32_t* packed = px + y * pw;
        for (size_t k = 0; k < pw; ++k) {
            uint32_t value = kBlack;
            const size_t x0 = k << shift, x1 = std::min(x0 + perPacked, w);
            for (size_t x = x0; x < x1; ++x) {
                if (!haveLast || in[x] != lastColor) {
                    const size_t slot = table.find(in[x]);
                    lastIndex = table.occupied(slot) ? static_cast<uint32_t>(table.index(slot)) : 0;
                    lastColor = in[x];
                    haveLast = true;
                }
                value |= lastIndex << (8 + (x - x0) * bitsPerIndex);
            }
            packed[k] = value;
        }
    }
    pixels.resize(pw * static_cast<size_t>(height));
    out.pixels = std::move(pixels);
    return out;
}

void subtractGreen(std::span<uint32_t> pixels) {
    for (uint32_t& p : pixels) {
        const uint32_t g = (p >> 8) & 0xFF;
        const uint32_t rb = (0xFF00FF00u + (p & 0x00FF00FFu) - ((g << 16) | g)) & 0x00FF00FFu;
        p = (p & 0xFF00FF00u) | rb;
    }
}

}  // namespace capture::VP8L
