#include "CaptureCore/Files/Codecs/PixelConversion.h"

#include <array>
#include <cstring>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::PixelConversion {

namespace {

// [a][c]: the straight value of premultiplied c at alpha a.
const std::array<std::array<uint8_t, 256>, 256>& unpremultiplyTable() {
    static const auto table = [] {
        std::array<std::array<uint8_t, 256>, 256> t{};
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c) t[a][c] = capture::unpremultiply(uint8_t(c), uint8_t(a));
        return t;
    }();
    return table;
}

inline uint8_t pm(unsigned c, unsigned a) {
    // Exact round(c * a / 255) for 8-bit inputs.
    unsigned t = c * a + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

}  // namespace

uint8_t unpremultiplied(uint8_t c, uint8_t a) { return unpremultiplyTable()[a][c]; }

void premultiplyBGRA(uint8_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4) {
        unsigned a = p[3];
        if (a == 255) continue;
        p[0] = pm(p[0], a);
        p[1] = pm(p[1], a);
        p[2] = pm(p[2], a);
    }
}

void premultiplyRGBAToBGRA(const uint8_t* in, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
        unsigned a = in[3];
        uint8_t r = in[0], g = in[1], b = in[2];
        if (a != 255) {
            r = pm(r, a);
            g = pm(g, a);
            b = pm(b, a);
        }
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = static_cast<uint8_t>(a);
    }
}

void swapRedBlue(const uint8_t* in, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
        uint8_t r = in[0], g = in[1], b = in[2], a = in[3];
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = a;
    }
}

void rgbToBGRA(const uint8_t* in, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i, in += 3, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 255;
    }
}

void unpremultiplyToRGBA(const uint8_t* in, uint8_t* out, size_t count) {
    const auto& t = unpremultiplyTable();
    for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
        uint8_t a = in[3];
        const auto& row = t[a];
        out[0] = row[in[2]];
        out[1] = row[in[1]];
        out[2] = row[in[0]];
        out[3] = a;
    }
}

void unpremultiplyToRGB(const uint8_t* in, uint8_t* out, size_t count) {
    const auto& t = unpremultiplyTable();
    for (size_t i = 0; i < count; ++i, in += 4, out += 3) {
        const auto& row = t[in[3]];
        out[0] = row[in[2]];
        out[1] = row[in[1]];
        out[2] = row[in[0]];
    }
}

void unpremultiplyToGrayAlpha(const uint8_t* in, uint8_t* out, size_t count) {
    const auto& t = unpremultiplyTable();
    for (size_t i = 0; i < count; ++i, in += 4, out += 2) {
        out[0] = t[in[3]][in[1]];
        out[1] = in[3];
    }
}

void unpremultiplyToGray(const uint8_t* in, uint8_t* out, size_t count) {
    const auto& t = unpremultiplyTable();
    for (size_t i = 0; i < count; ++i, in += 4) out[i] = t[in[3]][in[1]];
}

void flattenOnWhite(const uint8_t* in, uint8_t* out, size_t count) {
    // Premultiplied source over white: c + (255 - a), which never exceeds 255.
    for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
        uint8_t rest = static_cast<uint8_t>(255 - in[3]);
        out[0] = static_cast<uint8_t>(in[0] + rest);
        out[1] = static_cast<uint8_t>(in[1] + rest);
        out[2] = static_cast<uint8_t>(in[2] + rest);
        out[3] = 255;
    }
}

bool rowIsOpaque(const uint8_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (p[i * 4 + 3] != 255) return false;
    return true;
}

bool rowIsGray(const uint8_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4)
        if (p[0] != p[1] || p[1] != p[2]) return false;
    return true;
}

bool isGrayImage(const Image& image) {
    if (image.colorSpace().kind != ColorSpace::Kind::gray) return false;
    for (int y = 0; y < image.height(); ++y)
        if (!rowIsGray(image.row(y), size_t(image.width()))) return false;
    return true;
}

}  // namespace capture::PixelConversion
