#include "CaptureCore/Files/WebP/VP8LImageData.h"

#include <algorithm>

#include "CaptureCore/Files/WebP/VP8LBackwardReferences.h"
#include "CaptureCore/Files/WebP/VP8LHistograms.h"

namespace capture::VP8L {

namespace {

constexpr int kMaxImageCodeLength = 15;
constexpr int kMaxCodeLengthCodeLength = 7;
constexpr int kMaxCacheBits = 11;

void writeSimpleCode(VP8LBitWriter& writer, std::span<const uint32_t> symbols) {
    writer.putBits(1, 1);
    writer.putBits(static_cast<uint32_t>(symbols.size() - 1), 1);
    if (symbols[0] <= 1) {
        writer.putBits(0, 1);
        writer.putBits(symbols[0], 1);
    } else {
        writer.putBits(1, 1);
        writer.putBits(symbols[0], 8);
    }
    if (symbols.size() == 2) writer.putBits(symbols[1], 8);
}

// The tokens of one stream, either a list or (without backward references) every pixel as a
// literal; Visit gets onLiteral(pixel) and onCopy(length, distance).
struct TokenStream {
    const std::vector<Token>* tokens = nullptr;
    std::span<const uint32_t> pixels;

    template <class OnLiteral, class OnCopy>
    void visit(OnLiteral&& onLiteral, OnCopy&& onCopy) const {
        if (!tokens) {
            for (uint32_t p : pixels) onLiteral(p);
            return;
        }
        for (const Token& t : *tokens) {
            if (t.isCopy)
                onCopy(t.length, t.value);
            else
                onLiteral(t.value);
        }
    }
};

// Copied pixels enter the cache in order, as the decoder puts them there. Storing a colour twice in
// a row changes nothing, so long runs cost one store.
void insertCopied(ColorCache& cache, std::span<const uint32_t> copied) {
    uint32_t previous = ~copied[0];
    for (uint32_t p : copied) {
        if (p != previous) cache.insert(p);
        previous = p;
    }
}

}  // namespace

std::vector<CodeLengthSymbol> codeLengthSymbols(std::span<const uint8_t> lengths) {
    std::vector<CodeLengthSymbol> out;
    size_t i = 0;
    while (i < lengths.size()) {
        const uint8_t v = lengths[i];
        size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == v) ++run;
        i += run;
        if (v != 0) {
            out.push_back({v, 0});
            size_t left = run - 1;
            while (left > 2) {
                const size_t k = std::min<size_t>(left, 6);
                out.push_back({16, static_cast<uint8_t>(k - 3)});
                left -= k;
            }
            for (; left > 0; --left) out.push_back({v, 0});
        } else {
            size_t left = run;
            while (left > 10) {
                const size_t k = std::min<size_t>(left, 138);
                out.push_back({18, static_cast<uint8_t>(k - 11)});
                left -= k;
            }
            if (left >= 3) {
                out.push_back({17, static_cast<uint8_t>(left - 3)});
                left = 0;
            }
            for (; left > 0; --left) out.push_back({0, 0});
        }
    }
    return out;
}

VP8LPrefixCode writeCode(std::span<const uint32_t> counts, VP8LBitWriter& writer) {
    VP8LPrefixCode code(VP8LPrefixCode::lengths(counts, kMaxImageCodeLength));

    uint32_t used[3];
    size_t usedCount = 0;
    for (size_t s = 0; s < code.codeLengths.size() && usedCount < 3; ++s)
        if (code.codeLengths[s] != 0) used[usedCount++] = static_cast<uint32_t>(s);

    if (usedCount == 0) {
        const uint32_t zero = 0;
        writeSimpleCode(writer, std::span<const uint32_t>(&zero, 1));
        return code;
    }
    if (usedCount <= 2 && used[usedCount - 1] < 256) {
        writeSimpleCode(writer, std::span<const uint32_t>(used, usedCount));
        return code;
    }

    const std::vector<CodeLengthSymbol> list = codeLengthSymbols(code.codeLengths);
    std::array<uint32_t, 19> listCounts{};
    for (const CodeLengthSymbol& c : list) ++listCounts[c.symbol];
    const VP8LPrefixCode lengthCode(VP8LPrefixCode::lengths(listCounts, kMaxCodeLengthCodeLength));

    int written = 4;
    for (int k = 0; k < 19; ++k)
        if (lengthCode.codeLengths[codeLengthOrder[k]] != 0) written = std::max(written, k + 1);

    writer.putBits(0, 1);
    writer.putBits(static_cast<uint32_t>(written - 4), 4);
    for (int k = 0; k < written; ++k) writer.putBits(lengthCode.codeLengths[codeLengthOrder[k]], 3);
    // Every symbol of the alphabet has its length in the list: no maximum symbol is given.
    writer.putBits(0, 1);
    for (const CodeLengthSymbol& c : list) {
        lengthCode.write(writer, c.symbol);
        if (c.symbol == 16) writer.putBits(c.extra, 2);
        else if (c.symbol == 17) writer.putBits(c.extra, 3);
        else if (c.symbol == 18) writer.putBits(c.extra, 7);
    }
    return code;
}

uint32_t distanceCode(uint32_t distance, int width) {
    const uint32_t w = static_cast<uint32_t>(width);
    if (distance == w) return 1;
    if (distance == 1) return 2;
    if (distance == w + 1) return 3;
    if (w >= 2 && distance == w - 1) return 4;
    return distance + 120;
}

void writeImageData(std::span<const uint32_t> pixels, int width, int /*height*/, bool isMain,
                    const WebPEncoder::Options& options, VP8LBitWriter& writer) {
    std::vector<Token> tokenList;
    TokenStream stream{nullptr, pixels};
    if (options.backwardReferences) {
        tokenList = backwardReferences(pixels, width);
        stream.tokens = &tokenList;
    }

    int cacheBits;
    if (options.colorCacheBits)
        cacheBits = std::clamp(*options.colorCacheBits, 0, kMaxCacheBits);
    else
        cacheBits = stream.tokens ? chooseCacheBits(tokenList) : chooseCacheBitsForLiterals(pixels);

    // Both passes keep the cache exactly as the decoder will: every pixel goes in, copied ones too.
    Histograms h(cacheBits);
    {
        ColorCache cache(cacheBits);
        size_t at = 0;
        stream.visit(
            [&](uint32_t p) {
                if (cache.enabled()) {
                    const uint32_t slot = cache.slot(p);
                    ++at;
                    if (cache.holds(slot, p)) {
                        ++h.green[kCacheSymbolBase + slot];
                        return;
                    }
                    cache.store(slot, p);
                }
                ++h.green[(p >> 8) & 0xFF];
                ++h.red[(p >> 16) & 0xFF];
                ++h.blue[p & 0xFF];
                ++h.alpha[p >> 24];
            },
            [&](uint32_t length, uint32_t distance) {
                ++h.green[kLiteralSymbols + prefixCoded(length - 1).symbol];
                ++h.distance[prefixCoded(distanceCode(distance, width) - 1).symbol];
                if (cache.enabled()) {
                    insertCopied(cache, pixels.subspan(at, length));
                    at += length;
                }
            });
    }

    writer.putBits(cacheBits > 0 ? 1 : 0, 1);
    if (cacheBits > 0) writer.putBits(static_cast<uint32_t>(cacheBits), 4);
    if (isMain) writer.putBits(0, 1);

    const VP8LPrefixCode green = writeCode(h.green, writer);
    const VP8LPrefixCode red = writeCode(h.red, writer);
    const VP8LPrefixCode blue = writeCode(h.blue, writer);
    const VP8LPrefixCode alpha = writeCode(h.alpha, writer);
    const VP8LPrefixCode distance = writeCode(h.distance, writer);

    ColorCache cache(cacheBits);
    size_t at = 0;
    stream.visit(
        [&](uint32_t p) {
            if (cache.enabled()) {
                const uint32_t slot = cache.slot(p);
                ++at;
                if (cache.holds(slot, p)) {
                    green.write(writer, kCacheSymbolBase + slot);
                    return;
                }
                cache.store(slot, p);
            }
            green.write(writer, (p >> 8) & 0xFF);
            red.write(writer, (p >> 16) & 0xFF);
            blue.write(writer, p & 0xFF);
            alpha.write(writer, p >> 24);
        },
        [&](uint32_t length, uint32_t dist) {
            const PrefixCoded len = prefixCoded(length - 1);
            green.write(writer, kLiteralSymbols + len.symbol);
            writer.putBits(len.extraValue, len.extraBits);
            const PrefixCoded d = prefixCoded(distanceCode(dist, width) - 1);
            distance.write(writer, d.symbol);
            writer.putBits(d.extraValue, d.extraBits);
            if (cache.enabled()) {
                insertCopied(cache, pixels.subspan(at, length));
                at += length;
            }
        });
}

}  // namespace capture::VP8L
