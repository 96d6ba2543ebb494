#include "CaptureCore/Shared/Imaging/ImageSampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "CaptureCore/Shared/ParallelSplit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace capture::ImageSampler {

namespace {

// For one target column or row: the first source pixel and the weight (of 256) of the next one.
struct Tap {
    int index = 0;
    int weight = 0;
};

std::vector<Tap> tapsFor(int count, double origin, double scale, int sourceCount, bool smooth) {
    std::vector<Tap> taps(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The centre of target pixel i in source pixels; interpolation weighs the two source
        // pixels whose centres lie either side of it.
        double s = (i + 0.5 - origin) / scale - (smooth ? 0.5 : 0);
        s = std::clamp(s, -1.0, double(sourceCount));  // far outside is the edge pixel all the same
        const double whole = std::floor(s);
        int index = int(whole);
        int weight = smooth ? int(std::lround((s - whole) * 256)) : 0;
        if (weight == 256) ++index, weight = 0;
        if (index < 0) index = 0, weight = 0;
        if (index >= sourceCount - 1) index = sourceCount - 1, weight = 0;
        taps[size_t(i)] = {index, weight};
    }
    return taps;
}

inline uint8_t mix(int a, int b, int weight) {
    return uint8_t((a * (256 - weight) + b * weight + 128) >> 8);
}

// out[i] = a[i] and b[i] mixed, byte by byte: the two source rows either side of a target row.
void mixRows(const uint8_t* a, const uint8_t* b, int weight, uint8_t* out, size_t bytes) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const __m128i wa = _mm_set1_epi16(short(256 - weight)), wb = _mm_set1_epi16(short(weight));
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // At most 255 × 256 + 128: the sums fit 16 unsigned bits.
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), wa),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), wb));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), wa),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), wb));
        lo = _mm_srli_epi16(_mm_add_epi16(lo, half), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, half), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < bytes; ++i) out[i] = mix(a[i], b[i], weight);
}

// Per target pixel, the 16-bit weights of the first source pixel's four channels, then of the
// next one's: what one multiply needs.
struct alignas(16) PairWeights {
    int16_t w[8];
};

std::vector<PairWeights> pairWeights(const std::vector<Tap>& taps) {
    std::vector<PairWeights> out(taps.size());
    for (size_t i = 0; i < taps.size(); ++i)
        for (int c = 0; c < 4; ++c) {
            out[i].w[c] = int16_t(256 - taps[i].weight);
            out[i].w[c + 4] = int16_t(taps[i].weight);
        }
    return out;
}

// Each target pixel mixed from a pixel of `row` and the one after it (`row` holds one pixel
// beyond the last index a tap names).
void mixAcross(const uint8_t* row, const Tap* taps, const PairWeights* weights, int count, uint8_t* out) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    auto two = [&](int i) {
        const __m128i p = _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + size_t(taps[i].index) * 4)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + size_t(taps[i + 1].index) * 4)));
        const __m128i m0 = _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(&weights[i])));
        const __m128i m1 = _mm_mullo_epi16(_mm_unpackhi_epi8(p, zero),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(&weights[i + 1])));
        // Low halves hold each pixel's share of the first source pixel, high halves the second's.
        const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    for (; x + 4 <= count; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4),
                         _mm_packus_epi16(two(x), two(x + 2)));
#endif
    for (; x < count; ++x) {
        const uint8_t* p = row + size_t(taps[x].index) * 4;
        for (int c = 0; c < 4; ++c) out[size_t(x) * 4 + size_t(c)] = mix(p[c], p[c + 4], taps[x].weight);
    }
}

}  // namespace

void draw(const Pixels& source, const Placement& placement, bool smooth, const Target& target) {
    if (!source.data || source.width < 1 || source.height < 1 || !target.data || target.width < 1 ||
        target.height < 1 || !(placement.scaleX > 0) || !(placement.scaleY > 0))
        return;
    const std::vector<Tap> across =
        tapsFor(target.width, placement.x, placement.scaleX, source.width, smooth);
    const std::vector<Tap> down =
        tapsFor(target.height, placement.y, placement.scaleY, source.height, smooth);
    auto sourceRow = [&](int y) { return source.data + size_t(y) * source.bytesPerRow; };

    if (!smooth) {
        parallelSplit(
            target.height, int64_t(target.width) * target.height,
            [&](int begin, int end) {
                for (int y = begin; y < end; ++y) {
                    const auto* from = reinterpret_cast<const uint32_t*>(sourceRow(down[size_t(y)].index));
                    auto* to = reinterpret_cast<uint32_t*>(target.data + size_t(y) * target.bytesPerRow);
                    for (int x = 0; x < target.width; ++x)
                        std::memcpy(&to[x], &from[across[size_t(x)].index], 4);
                }
            },
            int64_t(1) << 18);
        return;
    }

    // The columns the taps read, and the taps counted from the first of them.
    const int first = across.front().index, last = across.back().index;
    std::vector<Tap> local(across);
    for (Tap& t : local) t.index -= first;
    const std::vector<PairWeights> weights = pairWeights(local);
    const int span = last - first + 1;
    // The pixel after the last tap too, when the source has one; at its last column a tap's
    // weight is 0, so the pixel after it only needs to be there.
    const int spanRead = std::min(span + 1, source.width - first);
    parallelSplit(
        target.height, int64_t(target.width) * target.height,
        [&](int begin, int end) {
            // One target row's two source rows mixed.
            std::vector<uint8_t> mixed(size_t(span + 1) * 4);
            for (int y = begin; y < end; ++y) {
                const Tap& t = down[size_t(y)];
                const uint8_t* a = sourceRow(t.index) + size_t(first) * 4;
                const uint8_t* b = t.weight ? sourceRow(t.index + 1) + size_t(first) * 4 : a;
                mixRows(a, b, t.weight, mixed.data(), size_t(spanRead) * 4);
                mixAcross(mixed.data(), local.data(), weights.data(), target.width,
                          target.data + size_t(y) * target.bytesPerRow);
            }
        },
        int64_t(1) << 18);
}

}  // namespace capture::ImageSampler
