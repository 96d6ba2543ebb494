#pragma once
// Symbol statistics of one lossless WebP image stream, and the two codings that feed them: the
// prefix coding of lengths and distances, and the colour cache.

#include <bit>
#include <cstdint>
#include <vector>

namespace capture::VP8L {

inline constexpr int kLiteralSymbols = 256;
inline constexpr int kLengthSymbols = 24;
inline constexpr int kDistanceSymbols = 40;
inline constexpr int kCacheSymbolBase = kLiteralSymbols + kLengthSymbols;

// The five prefix-code alphabets in the format's order.
struct Histograms {
    std::vector<uint32_t> green, red, blue, alpha, distance;

    explicit Histograms(int cacheBits)
        : green(kCacheSymbolBase + (cacheBits > 0 ? (1u << cacheBits) : 0u), 0),
          red(256, 0),
          blue(256, 0),
          alpha(256, 0),
          distance(kDistanceSymbols, 0) {}
};

// A value coded as a prefix symbol plus extra bits: lengths and distance codes store value − 1.
struct PrefixCoded {
    uint32_t symbol;
    int extraBits;
    uint32_t extraValue;
};

inline PrefixCoded prefixCoded(uint32_t value) {
    if (value < 4) return {value, 0, 0};
    const int highest = 31 - std::countl_zero(value);
    const uint32_t second = (value >> (highest - 1)) & 1;
    const int extraBits = highest - 1;
    return {static_cast<uint32_t>(2 * highest) + second, extraBits, value & ((1u << extraBits) - 1)};
}

// The decoder's colour cache: recently seen colours by a multiplicative hash.
class ColorCache {
public:
    explicit ColorCache(int bits) : shift_(32 - bits), values_(bits > 0 ? (1u << bits) : 0u), valid_(values_.size(), 0) {}

    bool enabled() const { return !values_.empty(); }
    uint32_t slot(uint32_t color) const { return (color * 0x1E35A7BDu) >> shift_; }
    bool holds(uint32_t slot, uint32_t color) const { return valid_[slot] && values_[slot] == color; }
    void store(uint32_t slot, uint32_t color) {
        values_[slot] = color;
        valid_[slot] = 1;
    }
    void insert(uint32_t color) { store(slot(color), color); }

private:
    int shift_;
    std::vector<uint32_t> values_;
    std::vector<uint8_t> valid_;
};

}  // namespace capture::VP8L
