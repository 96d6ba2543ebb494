#include "CaptureCore/Files/WebP/VP8LBackwardReferences.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "CaptureCore/Files/WebP/VP8LHistograms.h"

namespace capture::VP8L {

namespace {

constexpr int kHashBits = 16;
constexpr int kMaxChainSteps = 12;
constexpr int kMaxBudget = 32;
// Runs and row copies this long are taken without asking the hash chain for something better.
constexpr size_t kTakeAtOnce = 64;

// Number of equal pixels at a and b, up to maxLen; two pixels are compared per step.
inline size_t matchLength(const uint32_t* a, const uint32_t* b, size_t maxLen) {
    size_t k = 0;
    while (k + 2 <= maxLen) {
        uint64_t x, y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (x != y) return k + (std::countr_zero(x ^ y) >= 32 ? 1 : 0);
        k += 2;
    }
    if (k < maxLen && a[k] == b[k]) ++k;
    return k;
}

}  // namespace

std::vector<Token> backwardReferences(std::span<const uint32_t> pixels, int width) {
    const size_t n = pixels.size();
    std::vector<Token> tokens;
    tokens.reserve(n / 4);
    if (n == 0) return tokens;

    const uint32_t* px = pixels.data();
    const size_t w = static_cast<size_t>(std::max(width, 1));
    std::vector<int32_t> head(size_t{1} << kHashBits, -1);
    // The chain is a ring over the last 2^20 positions rather than one entry per pixel: a walk stops
    // at the largest codable distance, which is shorter than the ring, so no entry it reads has been
    // overwritten. A 5K image needs 4 MB here instead of 59 MB.
    const size_t ring = std::min(std::bit_ceil(n), size_t{1} << 20);
    const size_t ringMask = ring - 1;
    std::vector<int32_t> chain(ring, -1);
    int budget = kMaxBudget;
    const size_t farthest = std::min<size_t>(n, kMaxCopyDistance);

    auto hashAt = [px](size_t p) -> uint32_t {
        return ((px[p] * 0x1E35A7BDu) ^ (px[p + 1] * 0x9E3779B1u)) >> (32 - kHashBits);
    };
    // The last pixel has no pair to hash and is never inserted.
    auto insert = [&](size_t p) {
        if (p + 1 >= n) return;
        const uint32_t h = hashAt(p);
        chain[p & ringMask] = head[h];
        head[h] = static_cast<int32_t>(p);
    };

    size_t i = 0;
    while (i < n) {
        const size_t maxLen = std::min<size_t>(n - i, kMaxCopyLength);
        if (maxLen <= 2) {
            tokens.push_back(Token::literal(px[i]));
            insert(i);
            ++i;
            continue;
        }

        const size_t left = i > 0 ? matchLength(px + i, px + i - 1, maxLen) : 0;
        const bool above = w > 1 && i >= w;
        size_t d = 0, g = 0;
        bool search = true;
        if (left == maxLen) {
            d = left;
            g = 1;
            search = false;
        } else if (above) {
            const size_t up = matchLength(px + i, px + i - w, maxLen);
            if (left > 0) {
                d = std::max(left, up);
                g = up > left ? w : 1;
            } else {
                d = up;
                g = up > 0 ? w : 0;
            }
            search = !(d >= kTakeAtOnce || d == maxLen);
        } else if (left > 0) {
            d = left;
            g = 1;
            search = left < kTakeAtOnce;
        }

        if (search) {
            bool accepted = false;
            int examined = 0;
            for (int32_t j = head[hashAt(i)]; j >= 0; j = chain[static_cast<size_t>(j) & ringMask]) {
                const size_t dist = i - static_cast<size_t>(j);
                if (dist > farthest) break;
                ++examined;
                // Distances 1 and w are the run and row checks above.
                if (dist != 1 && dist != w && px[static_cast<size_t>(j) + d] == px[i + d]) {
                    const size_t len = matchLength(px + i, px + j, maxLen);
                    // A hash match must beat the run or row copy, or an earlier hash match, by two pixels.
                    const size_t beat = g != 0 ? d + 1 : d;
                    if (len >= 4 && len > beat) {
                        d = len;
                        g = dist;
                        accepted = true;
                        if (len == maxLen) break;
                    }
                }
                if (budget <= 0 || examined >= kMaxChainSteps) break;
            }
            budget = accepted ? std::min(budget + 4, kMaxBudget) : std::max(budget - 1, 0);
        }

        if (d >= 3) {
            tokens.push_back(Token::copy(static_cast<uint32_t>(d), static_cast<uint32_t>(g)));
            // Long copies insert only their tail: enough to find the pattern again, without the cost.
            for (size_t p = d <= 32 ? i : i + d - 16; p < i + d; ++p) insert(p);
            i += d;
        } else {
            tokens.push_back(Token::literal(px[i]));
            insert(i);
            ++i;
        }
    }
    return tokens;
}

namespace {

double histogramCost(const std::vector<uint32_t>& bins) {
    uint64_t total = 0;
    double sum = 0;
    int used = 0;
    for (uint32_t x : bins) {
        if (x == 0) continue;
        total += x;
        sum += static_cast<double>(x) * std::log2(static_cast<double>(x));
        ++used;
    }
    if (total == 0) return 0;
    return static_cast<double>(total) * std::log2(static_cast<double>(total)) - sum + 4.0 * used;
}

// Visit(onLiteral(pixel), onCopy(length)) walks one stream's tokens.
template <class Visit>
int chooseCacheBitsOf(Visit&& visit) {
    std::array<uint32_t, kLengthSymbols> lengths{};
    uint64_t literals = 0;
    visit([&](uint32_t) { ++literals; }, [&](uint32_t length) { ++lengths[prefixCoded(length - 1).symbol]; });
    if (literals < 65) return 0;

    int best = 0;
    double bestCost = std::numeric_limits<double>::infinity();
    for (int bits : {0, 4, 7, 10}) {
        if (bits > 0 && (uint64_t{1} << bits) > 2 * literals) continue;
        Histograms h(bits);
        std::copy(lengths.begin(), lengths.end(), h.green.begin() + kLiteralSymbols);
        ColorCache cache(bits);
        visit(
            [&](uint32_t pixel) {
                if (cache.enabled()) {
                    const uint32_t slot = cache.slot(pixel);
                    if (cache.holds(slot, pixel)) {
                        ++h.green[kCacheSymbolBase + slot];
                        return;
                    }
                    cache.store(slot, pixel);
                }
                ++h.green[(pixel >> 8) & 0xFF];
                ++h.red[(pixel >> 16) & 0xFF];
                ++h.blue[pixel & 0xFF];
                ++h.alpha[pixel >> 24];
            },
            [](uint32_t) {});
        const double cost = histogramCost(h.green) + histogramCost(h.red) + histogramCost(h.blue) +
                            histogramCost(h.alpha) + histogramCost(h.distance);
        if (cost < bestCost) {
            bestCost = cost;
            best = bits;
        }
    }
    return best;
}

}  // namespace

int chooseCacheBits(std::span<const Token> tokens) {
    return chooseCacheBitsOf([tokens](auto&& onLiteral, auto&& onCopy) {
        for (const Token& t : tokens) {
            if (t.isCopy)
                onCopy(t.length);
            else
                onLiteral(t.value);
        }
    });
}

int chooseCacheBitsForLiterals(std::span<const uint32_t> pixels) {
    return chooseCacheBitsOf([pixels](auto&& onLiteral, auto&&) {
        for (uint32_t p : pixels) onLiteral(p);
    });
}

}  // namespace capture::VP8L
