#include "WebPTestSupport.h"

#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace capture::test {

Image imageFromStraight(int width, int height, const std::vector<uint32_t>& argb, ColorSpace space) {
    ImageBuffer buffer(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * width + x];
            buffer.setStraightRGBA(x, y, static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                   static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 24));
        }
    return Image(std::move(buffer), std::move(space));
}

namespace {

uint32_t opaque(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

uint32_t blend(uint32_t over, uint32_t under, int coverage) {
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        const int a = static_cast<int>((over >> s) & 0xFF), b = static_cast<int>((under >> s) & 0xFF);
        out |= static_cast<uint32_t>((a * coverage + b * (255 - coverage) + 127) / 255) << s;
    }
    return out;
}

std::vector<uint32_t> distinctColors(int count, uint64_t seed) {
    Rng rng(seed);
    std::vector<uint32_t> colors;
    while (static_cast<int>(colors.size()) < count) {
        const uint32_t c = opaque(rng.next());
        if (std::find(colors.begin(), colors.end(), c) == colors.end()) colors.push_back(c);
    }
    return colors;
}

// Every colour at least once, the rest of the image drawn from the same colours.
std::vector<uint32_t> withColors(int width, int height, const std::vector<uint32_t>& colors, uint64_t seed) {
    Rng rng(seed);
    std::vector<uint32_t> px(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = i < colors.size() ? colors[i] : colors[static_cast<size_t>(rng.below(static_cast<int>(colors.size())))];
    for (size_t i = px.size(); i-- > 1;) std::swap(px[i], px[static_cast<size_t>(rng.below(static_cast<int>(i + 1)))]);
    return px;
}

std::vector<uint32_t> uiLike(int width, int height) {
    std::vector<uint32_t> px(static_cast<size_t>(width) * height, 0xFFF5F5F7u);
    auto at = [&](int x, int y) -> uint32_t& { return px[static_cast<size_t>(y) * width + x]; };
    for (int y = 0; y < 12 && y < height; ++y)
        for (int x = 0; x < width; ++x) at(x, y) = blend(0xFFDADAE0u, 0xFFEDEDF2u, y * 20);
    for (int y = 12; y < height; ++y)
        for (int x = 0; x < width / 4; ++x) at(x, y) = 0xFFE8E8EDu;
    // A rounded button with anti-aliased corners.
    const double cx0 = width * 0.55, cy0 = height * 0.7, bw = width * 0.3, bh = 14, radius = 6;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = std::max({cx0 + radius - x - 0.5, x + 0.5 - (cx0 + bw - radius), 0.0});
            const double dy = std::max({cy0 + radius - y - 0.5, y + 0.5 - (cy0 + bh - radius), 0.0});
            const double d = std::sqrt(dx * dx + dy * dy) - radius;
            const int cov = static_cast<int>(std::clamp(0.5 - d, 0.0, 1.0) * 255);
            if (cov > 0) at(x, y) = blend(0xFF0A84FFu, at(x, y), cov);
        }
    // Text-like strokes: a few glyph masks with anti-aliased edges, stamped along lines.
    Rng rng(7);
    std::vector<std::vector<int>> glyphs(12, std::vector<int>(5 * 8));
    for (auto& g : glyphs)
        for (int k = 0; k < 5 * 8; ++k) {
            const int r = rng.below(10);
            g[k] = r < 5 ? 0 : (r < 7 ? 255 : rng.below(4) * 64 + 40);
        }
    for (int line = 0; line * 12 + 18 + 8 < height; ++line)
        for (int gx = width / 4 + 4; gx + 5 < width; gx += 6) {
            if (rng.below(7) == 0) continue;
            const auto& g = glyphs[static_cast<size_t>(rng.below(12))];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 5; ++x) {
                    uint32_t& p = at(gx + x, line * 12 + 18 + y);
                    if (g[y * 5 + x]) p = blend(line % 3 ? 0xFF1D1D1Fu : 0xFF6E6E73u, p, g[y * 5 + x]);
                }
        }
    return px;
}

std::vector<uint32_t> photoLike(int width, int height, uint64_t seed) {
    Rng rng(seed);
    std::vector<uint32_t> px(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double base = 120 + 60 * std::sin(x * 0.11) * std::cos(y * 0.07);
            auto ch = [&](double shift) {
                return static_cast<uint32_t>(std::clamp(base + shift + rng.below(41) - 20, 0.0, 255.0));
            };
            px[static_cast<size_t>(y) * width + x] = 0xFF000000u | (ch(30) << 16) | (ch(0) << 8) | ch(-40);
        }
    return px;
}

}  // namespace

std::vector<Fixture> roundTripFixtures() {
    std::vector<Fixture> out;
    auto add = [&](std::string name, int w, int h, std::vector<uint32_t> px, ColorSpace space = ColorSpace::sRGB()) {
        out.push_back({std::move(name), imageFromStraight(w, h, px, std::move(space))});
    };
    add("one_pixel", 1, 1, {0xFF336699u});
    {
        Rng rng(1);
        std::vector<uint32_t> px(7 * 5);
        for (auto& p : px) p = opaque(rng.next());
        add("odd_7x5", 7, 5, px);
    }
    {
        std::vector<uint32_t> px = photoLike(13, 11, 2);
        px[40] = (px[40] & 0xFFFFFFu) | 0xFE000000u;
        add("alpha_254", 13, 11, px);
    }
    {
        // Transparent pixels with colour, and every alpha level along a ramp.
        std::vector<uint32_t> px(16 * 17);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = (static_cast<uint32_t>(i < 16 ? 0 : (i - 16) % 256) << 24) | 0x00C08040u | (i & 0x3F);
        add("alpha_ramp_and_zero", 16, 17, px);
    }
    add("colors_256", 17, 16, withColors(17, 16, distinctColors(256, 3), 4));
    add("colors_257", 19, 14, withColors(19, 14, distinctColors(257, 5), 6));
    add("colors_2_width_9", 9, 4, withColors(9, 4, distinctColors(2, 7), 8));
    add("colors_3_width_11", 11, 3, withColors(11, 3, distinctColors(3, 9), 10));
    add("colors_12_width_13", 13, 3, withColors(13, 3, distinctColors(12, 11), 12));
    add("colors_17", 5, 7, withColors(5, 7, distinctColors(17, 13), 14));
    {
        std::vector<uint32_t> px(64 * 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                px[static_cast<size_t>(y) * 64 + x] = 0xFF000000u | (static_cast<uint32_t>(x * 4) << 16) |
                                                     (static_cast<uint32_t>(y * 5) << 8) |
                                                     static_cast<uint32_t>(255 - (x + y) * 2);
        add("gradient", 64, 48, px);
    }
    add("ui_like", 120, 90, uiLike(120, 90));
    add("ui_like_large", 640, 400, uiLike(640, 400));
    add("photo_like", 61, 47, photoLike(61, 47, 15));
    add("uniform", 100, 100, std::vector<uint32_t>(100 * 100, 0xFF202124u));
    add("one_column", 1, 40, photoLike(1, 40, 16));
    add("one_row", 300, 1, photoLike(300, 1, 17));
    return out;
}

std::optional<Decoded> decodeWithLibwebp(std::span<const uint8_t> file) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) return std::nullopt;
    Decoded out;
    uint8_t* bgra = WebPDecodeBGRA(file.data(), file.size(), &out.width, &out.height);
    if (!bgra) return std::nullopt;
    out.hasAlpha = features.has_alpha != 0;
    out.argb.resize(static_cast<size_t>(out.width) * out.height);
    // B, G, R, A in memory is one little-endian ARGB word.
    std::memcpy(out.argb.data(), bgra, out.argb.size() * 4);
    WebPFree(bgra);
    return out;
}

namespace {
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
}  // namespace

std::optional<std::vector<Chunk>> riffChunks(std::span<const uint8_t> file) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WEBP", 4) != 0)
        return std::nullopt;
    if (le32(file.data() + 4) != file.size() - 8) return std::nullopt;
    std::vector<Chunk> chunks;
    size_t at = 12;
    while (at < file.size()) {
        if (at + 8 > file.size()) return std::nullopt;
        const uint32_t size = le32(file.data() + at + 4);
        if (at + 8 + size + size % 2 > file.size()) return std::nullopt;
        Chunk c{std::string(reinterpret_cast<const char*>(file.data() + at), 4),
                std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(at + 8),
                                     file.begin() + static_cast<ptrdiff_t>(at + 8 + size))};
        if (size % 2 && file[at + 8 + size] != 0) return std::nullopt;
        chunks.push_back(std::move(c));
        at += 8 + size + size % 2;
    }
    return chunks;
}

uint32_t BitReader::bits(int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k, ++pos_) {
        if (pos_ / 8 >= bytes_.size()) throw std::runtime_error("read past the end of the stream");
        v |= static_cast<uint32_t>((bytes_[pos_ / 8] >> (pos_ % 8)) & 1) << k;
    }
    return v;
}

namespace {

constexpr int kOrder[19] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A canonical prefix code read bit by bit, first code bit first.
class Code {
public:
    explicit Code(const std::vector<int>& lengths) {
        std::vector<int> used;
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s]) used.push_back(static_cast<int>(s));
        if (used.size() == 1) {
            single_ = used[0];
            return;
        }
        if (used.empty()) return;
        uint64_t kraft = 0;
        int count[16] = {};
        for (int s : used) {
            if (lengths[static_cast<size_t>(s)] > 15) throw std::runtime_error("code length above 15");
            kraft += uint64_t{1} << (15 - lengths[static_cast<size_t>(s)]);
            ++count[lengths[static_cast<size_t>(s)]];
        }
        if (kraft != (uint64_t{1} << 15)) throw std::runtime_error("prefix code is not complete");
        int next[16] = {};
        int code = 0;
        for (int len = 1; len <= 15; ++len) {
            code = (code + count[len - 1]) << 1;
            next[len] = code;
        }
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s]) table_[{lengths[s], next[lengths[s]]++}] = static_cast<int>(s);
    }

    int decode(BitReader& br) const {
        if (single_ >= 0) return single_;
        if (table_.empty()) throw std::runtime_error("symbol read from an empty code");
        int code = 0;
        for (int len = 1; len <= 15; ++len) {
            code = (code << 1) | static_cast<int>(br.bits(1));
            auto it = table_.find({len, code});
            if (it != table_.end()) return it->second;
        }
        throw std::runtime_error("no symbol for the bits read");
    }

private:
    int single_ = -1;
    std::map<std::pair<int, int>, int> table_;
};

std::vector<int> codeLengthsOf(BitReader& br, int alphabet) {
    std::vector<int> lengths(static_cast<size_t>(alphabet), 0);
    if (br.bits(1)) {
        const int count = static_cast<int>(br.bits(1)) + 1;
        const int first = static_cast<int>(br.bits(br.bits(1) ? 8 : 1));
        if (first >= alphabet) throw std::runtime_error("simple code symbol outside the alphabet");
        lengths[static_cast<size_t>(first)] = 1;
        if (count == 2) {
            const int second = static_cast<int>(br.bits(8));
            if (second >= alphabet) throw std::runtime_error("simple code symbol outside the alphabet");
            lengths[static_cast<size_t>(second)] = 1;
        }
        return lengths;
    }
    std::vector<int> clLengths(19, 0);
    const int numCL = static_cast<int>(br.bits(4)) + 4;
    for (int k = 0; k < numCL; ++k) clLengths[static_cast<size_t>(kOrder[k])] = static_cast<int>(br.bits(3));
    const Code clCode(clLengths);
    int maxSymbol = alphabet;
    if (br.bits(1)) {
        const int nbits = 2 + 2 * static_cast<int>(br.bits(3));
        maxSymbol = 2 + static_cast<int>(br.bits(nbits));
    }
    int sym = 0, prev = 8;
    while (sym < alphabet) {
        if (maxSymbol-- == 0) break;
        const int c = clCode.decode(br);
        if (c < 16) {
            lengths[static_cast<size_t>(sym++)] = c;
            if (c) prev = c;
            continue;
        }
        const int repeat = c == 16 ? 3 + static_cast<int>(br.bits(2))
                                   : (c == 17 ? 3 + static_cast<int>(br.bits(3)) : 11 + static_cast<int>(br.bits(7)));
        if (sym + repeat > alphabet) throw std::runtime_error("code length run past the alphabet");
        for (int k = 0; k < repeat; ++k) lengths[static_cast<size_t>(sym++)] = c == 16 ? prev : 0;
    }
    return lengths;
}

Code readCode(BitReader& br, int alphabet) { return Code(codeLengthsOf(br, alphabet)); }

uint32_t prefixValue(BitReader& br, int symbol) {
    if (symbol < 4) return static_cast<uint32_t>(symbol) + 1;
    const int extra = (symbol - 2) >> 1;
    const uint32_t offset = static_cast<uint32_t>(2 + (symbol & 1)) << extra;
    return offset + br.bits(extra) + 1;
}

StreamInfo readStream(BitReader& br, int width, int height, bool isMain) {
    StreamInfo info{width, height, 0, 0, 0, 0};
    if (br.bits(1)) {
        info.cacheBits = static_cast<int>(br.bits(4));
        if (info.cacheBits < 1 || info.cacheBits > 11) throw std::runtime_error("colour cache bits out of range");
    }
    if (isMain && br.bits(1)) throw std::runtime_error("meta prefix codes are not expected");
    const int cacheSize = info.cacheBits ? 1 << info.cacheBits : 0;
    const Code green = readCode(br, 256 + 24 + cacheSize), red = readCode(br, 256), blue = readCode(br, 256),
               alpha = readCode(br, 256), distance = readCode(br, 40);
    const size_t n = static_cast<size_t>(width) * height;
    size_t pos = 0;
    while (pos < n) {
        const int s = green.decode(br);
        if (s < 256) {
            red.decode(br);
            blue.decode(br);
            alpha.decode(br);
            ++info.literals;
            ++pos;
        } else if (s < 280) {
            const uint32_t length = prefixValue(br, s - 256);
            prefixValue(br, distance.decode(br));
            ++info.copies;
            pos += length;
            if (pos > n) throw std::runtime_error("copy past the end of the image");
        } else {
            ++info.cacheHits;
            ++pos;
        }
    }
    return info;
}

int ceilShift(int v, int shift) { return (v + (1 << shift) - 1) >> shift; }

}  // namespace

std::vector<int> readCodeLengths(BitReader& reader, int alphabet) {
    std::vector<int> lengths = codeLengthsOf(reader, alphabet);
    const Code complete(lengths);  // throws for an incomplete code, as a decoder refuses one
    return lengths;
}

BitstreamInfo inspectVP8L(std::span<const uint8_t> vp8l) {
    BitReader br(vp8l);
    if (br.bits(8) != 0x2F) throw std::runtime_error("no VP8L signature");
    BitstreamInfo info;
    info.width = static_cast<int>(br.bits(14)) + 1;
    info.height = static_cast<int>(br.bits(14)) + 1;
    info.alphaHint = br.bits(1) != 0;
    info.version = static_cast<int>(br.bits(3));
    int width = info.width;
    while (br.bits(1)) {
        const int type = static_cast<int>(br.bits(2));
        if (std::find(info.transforms.begin(), info.transforms.end(), type) != info.transforms.end())
            throw std::runtime_error("transform used twice");
        info.transforms.push_back(type);
        if (type == 0 || type == 1) {
            const int bits = static_cast<int>(br.bits(3)) + 2;
            info.streams.push_back(readStream(br, ceilShift(width, bits), ceilShift(info.height, bits), false));
        } else if (type == 3) {
            const int size = static_cast<int>(br.bits(8)) + 1;
            info.streams.push_back(readStream(br, size, 1, false));
            width = ceilShift(width, size <= 2 ? 3 : size <= 4 ? 2 : size <= 16 ? 1 : 0);
        }
    }
    info.streams.push_back(readStream(br, width, info.height, true));
    if ((br.position() + 7) / 8 != vp8l.size()) throw std::runtime_error("bytes left after the main image");
    return info;
}

}  // namespace capture::test
