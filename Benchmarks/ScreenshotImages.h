#pragma once
// Deterministic stand-ins for what the system encodes: screenshot-like images (flat panels, rules,
// buttons, lines of Korean and English text drawn as anti-aliased glyph strokes, a photo inside a
// window) and a photo-like image (octaves of smooth noise with grain).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::bench {

class Canvas {
public:
    Canvas(int w, int h) : buf_(w, h) {}
    int width() const { return buf_.width(); }
    int height() const { return buf_.height(); }

    void fillRect(int x, int y, int w, int h, uint32_t rgb) {
        for (int yy = std::max(0, y); yy < std::min(height(), y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(width(), x + w); ++xx) put(xx, yy, rgb, 255);
    }
    // Blends `rgb` at coverage 0…255 over the opaque pixel.
    void blend(int x, int y, uint32_t rgb, int coverage) {
        if (x < 0 || y < 0 || x >= width() || y >= height() || coverage <= 0) return;
        uint8_t* p = buf_.row(y) + size_t(x) * 4;
        int c = std::min(coverage, 255);
        const int src[3] = {int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16 & 0xFF)};
        for (int i = 0; i < 3; ++i) p[i] = uint8_t((p[i] * (255 - c) + src[i] * c + 127) / 255);
        p[3] = 255;
    }
    // An anti-aliased stroke of the given width between two points.
    void stroke(double x0, double y0, double x1, double y1, double w, uint32_t rgb) {
        int minX = int(std::floor(std::min(x0, x1) - w)), maxX = int(std::ceil(std::max(x0, x1) + w));
        int minY = int(std::floor(std::min(y0, y1) - w)), maxY = int(std::ceil(std::max(y0, y1) + w));
        double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x) {
                double px = x + 0.5 - x0, py = y + 0.5 - y0;
                double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0;
                double ex = px - t * dx, ey = py - t * dy;
                double d = std::sqrt(ex * ex + ey * ey) - w / 2;
                blend(x, y, rgb, int(std::clamp(0.5 - d, 0.0, 1.0) * 255));
            }
    }
    void ring(double cx, double cy, double r, double w, uint32_t rgb) {
        for (int y = int(cy - r - w); y <= int(cy + r + w); ++y)
            for (int x = int(cx - r - w); x <= int(cx + r + w); ++x) {
                double d = std::fabs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - r) - w / 2;
                blend(x, y, rgb, int(std::clamp(0.5 - d, 0.0, 1.0) * 255));
            }
    }
    void put(int x, int y, uint32_t rgb, uint8_t a) {
        uint8_t* p = buf_.row(y) + size_t(x) * 4;
        p[0] = uint8_t(rgb & 0xFF), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16), p[3] = a;
    }
    Image image(double scale = 1) { return Image(std::move(buf_), ColorSpace::sRGB(), scale); }

private:
    ImageBuffer buf_;
};

// Colours as 0xRRGGBB written in BGRA byte order by put(): keep them as B | G << 8 | R << 16.
inline uint32_t rgb(int r, int g, int b) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16; }

// A Latin word of `letters` glyphs at x, baseline y, glyph height h; returns the x after it.
inline double latinWord(Canvas& c, std::mt19937& rng, double x, double y, double h, int letters, uint32_t color) {
    const double w = h * 0.55, sw = std::max(1.2, h * 0.11);
    for (int i = 0; i < letters; ++i) {
        int shape = int(rng() % 7);
        bool tall = rng() % 4 == 0;
        double top = y - (tall ? h : h * 0.65);
        switch (shape) {
            case 0: c.stroke(x + w * 0.2, top, x + w * 0.2, y, sw, color); c.ring(x + w * 0.5, y - h * 0.32, w * 0.3, sw, color); break;  // b
            case 1: c.ring(x + w * 0.5, y - h * 0.32, w * 0.32, sw, color); break;  // o
            case 2: c.stroke(x + w * 0.5, top, x + w * 0.5, y, sw, color); break;  // l
            case 3: c.stroke(x + w * 0.15, y - h * 0.6, x + w * 0.15, y, sw, color);
                    c.stroke(x + w * 0.15, y - h * 0.5, x + w * 0.8, y - h * 0.6, sw, color);
                    c.stroke(x + w * 0.8, y - h * 0.6, x + w * 0.8, y, sw, color); break;  // n
            case 4: c.stroke(x, y - h * 0.62, x + w * 0.5, y, sw, color); c.stroke(x + w * 0.5, y, x + w, y - h * 0.62, sw, color); break;  // v
            case 5: c.stroke(x + w * 0.8, y - h * 0.6, x + w * 0.2, y - h * 0.45, sw, color);
                    c.stroke(x + w * 0.2, y - h * 0.45, x + w * 0.8, y - h * 0.15, sw, color);
                    c.stroke(x + w * 0.8, y - h * 0.15, x + w * 0.2, y, sw, color); break;  // s
            default: c.stroke(x + w * 0.3, top, x + w * 0.3, y, sw, color); c.stroke(x, y - h * 0.6, x + w * 0.7, y - h * 0.6, sw, color); break;  // t
        }
        x += w * 1.15;
    }
    return x + w * 0.8;
}

// A Korean syllable block: an initial, a vowel and sometimes a final consonant in an h × h square.
inline double hangulBlock(Canvas& c, std::mt19937& rng, double x, double y, double h, uint32_t color) {
    const double sw = std::max(1.2, h * 0.09), top = y - h;
    bool final = rng() % 2 == 0;
    double bottom = final ? top + h * 0.55 : y;
    switch (rng() % 3) {  // initial
        case 0: c.ring(x + h * 0.28, (top + bottom) / 2, h * 0.17, sw, color); break;  // ㅇ
        case 1: c.stroke(x + h * 0.1, top + h * 0.12, x + h * 0.45, top + h * 0.12, sw, color);
                c.stroke(x + h * 0.45, top + h * 0.12, x + h * 0.4, bottom - h * 0.05, sw, color); break;  // ㄱ
        default: c.stroke(x + h * 0.12, top + h * 0.12, x + h * 0.12, bottom - h * 0.06, sw, color);
                 c.stroke(x + h * 0.12, bottom - h * 0.06, x + h * 0.48, bottom - h * 0.06, sw, color); break;  // ㄴ
    }
    // vowel ㅏ / ㅓ / ㅣ
    c.stroke(x + h * 0.68, top + h * 0.05, x + h * 0.68, bottom, sw, color);
    if (rng() % 2) c.stroke(x + h * 0.68, (top + bottom) / 2, x + h * 0.85, (top + bottom) / 2, sw, color);
    if (final) {
        c.stroke(x + h * 0.15, y - h * 0.3, x + h * 0.8, y - h * 0.3, sw, color);
        c.stroke(x + h * 0.8, y - h * 0.3, x + h * 0.8, y - h * 0.02, sw, color);
    }
    return x + h * 1.02;
}

inline void textLine(Canvas& c, std::mt19937& rng, double x, double y, double maxX, double h, uint32_t color) {
    while (x < maxX - h * 4) {
        if (rng() % 2)
            for (int i = 0, n = 2 + int(rng() % 3); i < n; ++i) x = hangulBlock(c, rng, x, y, h, color);
        else
            x = latinWord(c, rng, x, y, h * 0.9, 2 + int(rng() % 7), color);
        x += h * 0.35;
    }
}

// Smooth noise: bilinear value noise summed over octaves.
inline double valueNoise(double x, double y, uint32_t seed) {
    auto hash = [seed](int i, int j) {
        uint32_t h = uint32_t(i) * 374761393u + uint32_t(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return double(h ^ (h >> 16)) / 4294967295.0;
    };
    int i = int(std::floor(x)), j = int(std::floor(y));
    double fx = x - i, fy = y - j;
    fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
    double a = hash(i, j), b = hash(i + 1, j), c = hash(i, j + 1), d = hash(i + 1, j + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

inline void photo(Canvas& c, int x0, int y0, int w, int h, uint32_t seed) {
    std::mt19937 grain(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double n = 0, amp = 0.5, f = 1.0 / 90;
            for (int o = 0; o < 5; ++o, amp /= 2, f *= 2) n += amp * valueNoise((x0 + x) * f, (y0 + y) * f, seed + o);
            double sky = double(y) / h;
            int g = int(grain() % 9) - 4;
            int r = std::clamp(int(60 + 150 * n + 40 * sky) + g, 0, 255);
            int gg = std::clamp(int(90 + 120 * n + 10 * (1 - sky)) + g, 0, 255);
            int b = std::clamp(int(150 + 90 * n - 60 * sky) + g, 0, 255);
            if (x0 + x < c.width() && y0 + y < c.height()) c.put(x0 + x, y0 + y, rgb(r, gg, b), 255);
        }
}

// A desktop with a window: title bar, sidebar with rows, toolbar buttons, text in the content
// area and a photo inside it. `s` scales every length (2 for a Retina-like 4K capture).
inline Image screenshot(int w, int h, double s, uint32_t seed = 7) {
    Canvas c(w, h);
    std::mt19937 rng(seed);
    c.fillRect(0, 0, w, h, rgb(46, 52, 64));  // desktop
    c.fillRect(0, 0, w, int(26 * s), rgb(236, 236, 238));  // top bar
    textLine(c, rng, 12 * s, 18 * s, 520 * s, 12 * s, rgb(30, 30, 30));
    int wx = int(40 * s), wy = int(50 * s), ww = w - int(80 * s), wh = h - int(90 * s);
    c.fillRect(wx, wy, ww, wh, rgb(255, 255, 255));
    c.fillRect(wx, wy, ww, int(38 * s), rgb(232, 232, 235));  // title bar
    c.fillRect(wx, wy + int(38 * s), ww, std::max(1, int(s)), rgb(200, 200, 204));
    for (int i = 0; i < 3; ++i) c.ring(wx + (18 + i * 20) * s, wy + 19 * s, 5 * s, 10 * s, rgb(i == 0 ? 255 : 250, i == 1 ? 190 : 90, 80));
    int sideW = int(240 * s);
    c.fillRect(wx, wy + int(39 * s), sideW, wh - int(39 * s), rgb(244, 244, 246));
    c.fillRect(wx + sideW, wy + int(39 * s), std::max(1, int(s)), wh - int(39 * s), rgb(214, 214, 218));
    for (double y = wy + 70 * s; y < wy + wh - 20 * s; y += 30 * s) {
        if (int(y) % 7 == 0) c.fillRect(wx + int(8 * s), int(y - 20 * s), sideW - int(16 * s), int(28 * s), rgb(210, 225, 250));
        textLine(c, rng, wx + 20 * s, y, wx + sideW - 10 * s, 13 * s, rgb(40, 40, 45));
    }
    int cx = wx + sideW + int(24 * s), cw = ww - sideW - int(48 * s);
    for (int b = 0; b < 6; ++b) {
        int bx = cx + int(b * 96 * s);
        c.fillRect(bx, wy + int(50 * s), int(84 * s), int(28 * s), rgb(245, 245, 247));
        c.fillRect(bx, wy + int(50 * s), int(84 * s), std::max(1, int(s)), rgb(200, 200, 205));
        textLine(c, rng, bx + 10 * s, wy + 70 * s, bx + 84 * s, 12 * s, rgb(0, 100, 220));
    }
    int py = wy + int(100 * s), ph = int(300 * s), pw = std::min(cw, int(460 * s));
    photo(c, cx, py, pw, ph, seed);
    for (double y = py + 30 * s; y < py + ph; y += 24 * s)
        textLine(c, rng, cx + pw + 24 * s, y, cx + cw, 15 * s, rgb(28, 28, 30));
    for (double y = py + ph + 40 * s; y < wy + wh - 20 * s; y += 24 * s)
        textLine(c, rng, cx, y, cx + cw, 15 * s, rng() % 9 == 0 ? rgb(0, 100, 220) : rgb(28, 28, 30));
    return c.image(s);
}

inline Image photoLike(int w, int h, uint32_t seed = 11) {
    Canvas c(w, h);
    photo(c, 0, 0, w, h, seed);
    return c.image();
}

}  // namespace capture::bench
