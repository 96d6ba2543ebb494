// The own lossless WebP encoder against the reference tools on generated screen-sized images:
// cwebp -lossless at -z 0, 1 and 6 (run as a process; its own encode time from -v, its peak
// resident memory from the kernel) and libpng at its default level (in process). Our peak is the
// heap in use during one encode beyond what was allocated before it (the source image is not
// counted). A summary of ratios follows Google Benchmark's table.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "CaptureCore/Files/WebP/WebPEncoder.h"

extern char** environ;

// ---------------------------------------------------------------------------------------------
// Heap accounting: every operator new/delete of the process, and libpng's allocations. The
// replacement operators allocate with malloc, so freeing their memory with free is correct.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<int64_t> gHeapNow{0};
std::atomic<int64_t> gHeapPeak{0};

void noteAlloc(void* p) {
    if (!p) return;
    const int64_t now = gHeapNow.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                        static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = gHeapPeak.load();
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
    }
}
void noteFree(void* p) {
    if (p) gHeapNow.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
}
void* trackedMalloc(size_t n) {
    void* p = std::malloc(n ? n : 1);
    noteAlloc(p);
    return p;
}
void trackedFree(void* p) {
    noteFree(p);
    std::free(p);
}
}  // namespace

void* operator new(size_t n) {
    if (void* p = trackedMalloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return trackedMalloc(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return trackedMalloc(n); }
void operator delete(void* p) noexcept { trackedFree(p); }
void operator delete[](void* p) noexcept { trackedFree(p); }
void operator delete(void* p, size_t) noexcept { trackedFree(p); }
void operator delete[](void* p, size_t) noexcept { trackedFree(p); }

namespace {

using namespace capture;

// Peak heap above the level at construction.
class HeapWatch {
public:
    HeapWatch() : base_(gHeapNow.load()) { gHeapPeak.store(base_); }
    double peakMB() const { return static_cast<double>(gHeapPeak.load() - base_) / (1024.0 * 1024.0); }

private:
    int64_t base_;
};

// ---------------------------------------------------------------------------------------------
// Generated images, straight ARGB.

class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return static_cast<uint32_t>(s_ >> 16);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    double unit() { return next() / 4294967296.0; }

private:
    uint64_t s_;
};

uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16) |
           (static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8) | static_cast<uint32_t>(std::clamp(b, 0, 255));
}

uint32_t mix(uint32_t a, uint32_t b, double t) {
    auto c = [&](int s) {
        return static_cast<int>(std::lround(((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t));
    };
    return rgb(c(16), c(8), c(0));
}

// One glyph's coverage mask, drawn from strokes with 4 × 4 supersampling.
struct Glyph {
    int w = 0, h = 0;
    std::vector<uint8_t> cover;
};

double segmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double t = std::clamp(((px - x0) * dx + (py - y0) * dy) / std::max(dx * dx + dy * dy, 1e-9), 0.0, 1.0);
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

std::vector<Glyph> makeGlyphs(int scale, uint64_t seed) {
    Rng rng(seed);
    std::vector<Glyph> glyphs;
    const int w = 7 * scale, h = 13 * scale;
    const double stroke = 0.6 + 0.45 * scale;
    for (int g = 0; g < 80; ++g) {
        struct Seg {
            double x0, y0, x1, y1;
        };
        std::vector<Seg> segs;
        const bool tall = rng.below(3) == 0;
        const double top = tall ? 0.12 : 0.38, bottom = 0.82;
        const int parts = 1 + rng.below(3);
        for (int k = 0; k < parts; ++k) {
            switch (rng.below(4)) {
                case 0: {  // stem
                    const double x = 0.2 + 0.3 * rng.below(3);
                    segs.push_back({x, top, x, bottom});
                    break;
                }
                case 1: {  // bar
                    const double y = top + (bottom - top) * rng.below(3) / 2.0;
                    segs.push_back({0.18, y, 0.82, y});
                    break;
                }
                case 2: {  // diagonal
                    segs.push_back({0.18, bottom, 0.82, top});
                    break;
                }
                default: {  // bowl, as a polygon
                    const double cx = 0.5, cy = (0.38 + bottom) / 2, r = (bottom - 0.38) / 2;
                    for (int a = 0; a < 12; ++a) {
                        const double a0 = a * M_PI / 6, a1 = (a + 1) * M_PI / 6;
                        segs.push_back({cx + r * 0.9 * std::cos(a0), cy + r * std::sin(a0), cx + r * 0.9 * std::cos(a1),
                                        cy + r * std::sin(a1)});
                    }
                }
            }
        }
        Glyph glyph{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const double px = (x + (sx + 0.5) / 4) / w, py = (y + (sy + 0.5) / 4) / h;
                        for (const Seg& s : segs)
                            if (segmentDistance(px * w, py * h, s.x0 * w, s.y0 * h, s.x1 * w, s.y1 * h) < stroke / 2) {
                                ++inside;
                                break;
                            }
                    }
                glyph.cover[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(inside * 255 / 16);
            }
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

class Canvas {
public:
    Canvas(int w, int h, uint32_t fill) : w(w), h(h), px(static_cast<size_t>(w) * h, fill) {}
    int w, h;
    std::vector<uint32_t> px;

    uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    void rect(int x0, int y0, int rw, int rh, uint32_t c) {
        for (int y = std::max(y0, 0); y < std::min(y0 + rh, h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + rw, w); ++x) at(x, y) = c;
    }
    // Anti-aliased rounded rectangle, optionally only its outline.
    void roundRect(double x0, double y0, double rw, double rh, double r, uint32_t c, double outline = 0) {
        for (int y = std::max(0, static_cast<int>(y0) - 1); y < std::min(h, static_cast<int>(y0 + rh) + 2); ++y)
            for (int x = std::max(0, static_cast<int>(x0) - 1); x < std::min(w, static_cast<int>(x0 + rw) + 2); ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                const double dx = std::max({x0 + r - cx, cx - (x0 + rw - r), 0.0});
                const double dy = std::max({y0 + r - cy, cy - (y0 + rh - r), 0.0});
                const double d = std::hypot(dx, dy) - r;
                double cov = std::clamp(0.5 - d, 0.0, 1.0);
                if (outline > 0) cov = std::min(cov, std::clamp(d + outline + 0.5, 0.0, 1.0));
                if (cov > 0) at(x, y) = mix(at(x, y), c, cov);
            }
    }
    void circle(double cx, double cy, double r, uint32_t c) { roundRect(cx - r, cy - r, 2 * r, 2 * r, r, c); }
    // A soft shadow around a rectangle.
    void shadow(int x0, int y0, int rw, int rh, int spread, double strength) {
        for (int y = std::max(0, y0 - spread); y < std::min(h, y0 + rh + spread); ++y)
            for (int x = std::max(0, x0 - spread); x < std::min(w, x0 + rw + spread); ++x) {
                const double dx = std::max({x0 - x, x - (x0 + rw - 1), 0}), dy = std::max({y0 - y, y - (y0 + rh - 1), 0});
                const double d = std::hypot(dx, dy) / spread;
                if (d < 1) at(x, y) = mix(at(x, y), 0xFF000000u, strength * (1 - d) * (1 - d));
            }
    }
    void glyph(const Glyph& g, int x0, int y0, uint32_t c) {
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                const int cov = g.cover[static_cast<size_t>(y) * g.w + x];
                if (cov && x0 + x < w && y0 + y < h) at(x0 + x, y0 + y) = mix(at(x0 + x, y0 + y), c, cov / 255.0);
            }
    }
    // Words of random glyphs; returns the x after the text.
    int text(const std::vector<Glyph>& font, Rng& rng, int x, int y, int maxX, uint32_t c, int words) {
        const int advance = font[0].w, space = advance;
        for (int wd = 0; wd < words; ++wd) {
            const int len = 2 + rng.below(8);
            if (x + len * advance > maxX) break;
            for (int k = 0; k < len; ++k, x += advance) glyph(font[static_cast<size_t>(rng.below(80))], x, y, c);
            x += space;
        }
        return x;
    }
};

void wallpaper(Canvas& cv) {
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            const double u = static_cast<double>(x) / cv.w, v = static_cast<double>(y) / cv.h;
            cv.at(x, y) = mix(mix(rgb(38, 70, 140), rgb(170, 90, 150), u), rgb(240, 170, 110), v * v);
        }
}

// A full screen (menu bar, wallpaper, two windows) or, with desktop false, one window filling the
// frame as a window capture gives it.
std::vector<uint32_t> uiImage(int w, int h, int s, bool desktop) {
    Canvas cv(w, h, 0);
    wallpaper(cv);
    const auto font = makeGlyphs(s, 11);
    Rng rng(12);
    if (desktop) {
        cv.rect(0, 0, w, 24 * s, rgb(236, 236, 240));
        cv.text(font, rng, 16 * s, 5 * s, w / 2, rgb(30, 30, 30), 6);
    }
    struct Win {
        int x, y, w, h;
    };
    std::vector<Win> windows{Win{0, 0, w, h}};
    if (desktop) windows = {Win{w / 10, h / 8, w * 6 / 10, h * 6 / 10}, Win{w / 4, h / 4, w * 7 / 10, h * 7 / 10}};
    for (const Win win : windows) {
        cv.shadow(win.x, win.y, win.w, win.h, 24 * s, 0.35);
        cv.roundRect(win.x, win.y, win.w, win.h, 10 * s, rgb(250, 250, 252));
        for (int y = 0; y < 28 * s; ++y)
            for (int x = win.x + 4 * s; x < win.x + win.w - 4 * s; ++x)
                cv.at(x, win.y + y) = mix(rgb(236, 236, 238), rgb(222, 222, 226), y / (28.0 * s));
        for (int k = 0; k < 3; ++k)
            cv.circle(win.x + (18 + 20 * k) * s, win.y + 14 * s, 6 * s,
                      k == 0 ? rgb(255, 95, 86) : (k == 1 ? rgb(255, 189, 46) : rgb(39, 201, 63)));
        cv.text(font, rng, win.x + win.w / 2 - 60 * s, win.y + 8 * s, win.x + win.w, rgb(80, 80, 80), 2);
        // Sidebar with icon rows, one selected.
        const int side = 220 * s, rowH = 28 * s;
        cv.rect(win.x, win.y + 28 * s, side, win.h - 38 * s, rgb(240, 240, 243));
        for (int r = 0; (r + 1) * rowH < win.h - 60 * s; ++r) {
            const int y = win.y + 40 * s + r * rowH;
            const bool selected = r == 3;
            if (selected) cv.roundRect(win.x + 8 * s, y, side - 16 * s, rowH - 4 * s, 6 * s, rgb(10, 132, 255));
            cv.roundRect(win.x + 16 * s, y + 5 * s, 16 * s, 16 * s, 4 * s,
                         selected ? rgb(255, 255, 255) : rgb(60 + 30 * (r % 5), 120, 200 - 20 * (r % 4)));
            cv.text(font, rng, win.x + 40 * s, y + 6 * s, win.x + side - 10 * s, selected ? rgb(255, 255, 255) : rgb(40, 40, 40),
                    2);
        }
        // Content: a toolbar, cards with thumbnails and captions, then a striped table.
        const int cx = win.x + side + 20 * s, cw = win.w - side - 40 * s;
        int y = win.y + 44 * s;
        for (int b = 0; b < 5; ++b)
            cv.roundRect(cx + b * 90 * s, y, 80 * s, 24 * s, 6 * s, rgb(200, 200, 206), 1.0 * s);
        y += 40 * s;
        const int cardW = 180 * s, cardH = 150 * s;
        for (int cxk = 0; (cxk + 1) * (cardW + 16 * s) < cw; ++cxk) {
            const int x = cx + cxk * (cardW + 16 * s);
            cv.shadow(x, y, cardW, cardH, 6 * s, 0.12);
            cv.roundRect(x, y, cardW, cardH, 8 * s, rgb(255, 255, 255));
            for (int ty = 0; ty < 90 * s; ++ty)
                for (int tx = 0; tx < cardW; ++tx)
                    cv.at(x + tx, y + ty) = mix(rgb(90 + 20 * cxk, 150, 220), rgb(240, 200, 120), (tx + ty) / (cardW + 90.0 * s));
            cv.text(font, rng, x + 10 * s, y + 98 * s, x + cardW - 8 * s, rgb(20, 20, 20), 3);
            cv.text(font, rng, x + 10 * s, y + 122 * s, x + cardW - 8 * s, rgb(130, 130, 135), 4);
        }
        y += cardH + 24 * s;
        for (int r = 0; y + 24 * s < win.y + win.h - 12 * s; ++r, y += 24 * s) {
            if (r % 2) cv.rect(cx, y, cw, 24 * s, rgb(244, 245, 248));
            int x = cx + 8 * s;
            for (int col = 0; col < 4; ++col) {
                cv.text(font, rng, x, y + 5 * s, x + cw / 4 - 12 * s, col == 0 ? rgb(20, 20, 20) : rgb(100, 100, 105), 2);
                x += cw / 4;
            }
        }
    }
    return cv.px;
}

std::vector<uint32_t> textImage(int w, int h, int s) {
    Canvas cv(w, h, rgb(255, 255, 255));
    const auto font = makeGlyphs(s, 21);
    Rng rng(22);
    const uint32_t syntax[] = {rgb(36, 41, 47), rgb(207, 34, 46), rgb(5, 80, 174), rgb(17, 99, 41), rgb(130, 80, 223),
                               rgb(110, 119, 129)};
    // File tree on the left, editor with line numbers on the right.
    const int tree = 260 * s, lineH = 20 * s, advance = font[0].w;
    cv.rect(0, 0, tree, h, rgb(246, 248, 250));
    for (int y = 10 * s; y + lineH < h; y += lineH + 2 * s)
        cv.text(font, rng, (16 + 14 * rng.below(4)) * s, y, tree - 10 * s, rgb(36, 41, 47), 1 + rng.below(2));
    cv.rect(tree, 0, 1, h, rgb(208, 215, 222));
    int line = 1;
    for (int y = 8 * s; y + lineH < h; y += lineH, ++line) {
        std::string number = std::to_string(line);
        int x = tree + 50 * s - static_cast<int>(number.size()) * advance;
        for (char ch : number) {
            cv.glyph(font[static_cast<size_t>(ch - '0')], x, y, rgb(140, 149, 159));
            x += advance;
        }
        if (rng.below(9) == 0) continue;  // blank line
        x = tree + 70 * s + advance * 4 * rng.below(4);
        const int tokens = 2 + rng.below(9);
        for (int t = 0; t < tokens && x < w - 40 * s; ++t)
            x = cv.text(font, rng, x, y, w - 20 * s, syntax[rng.below(6)], 1);
    }
    return cv.px;
}

std::vector<uint32_t> gradientImage(int w, int h) {
    Canvas cv(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const double r = std::hypot(u - 0.7, v - 0.3);
            cv.at(x, y) = mix(mix(rgb(20, 30, 80), rgb(230, 90, 60), u * 0.7 + v * 0.3), rgb(250, 220, 160),
                              std::clamp(1 - r * 1.6, 0.0, 1.0));
        }
    return cv.px;
}

std::vector<uint32_t> photoImage(int w, int h) {
    // Several octaves of smooth value noise for the scene, plus sensor noise on every pixel.
    Rng rng(31);
    const int grid = 33;
    std::vector<double> lattice(static_cast<size_t>(grid) * grid * 3 * 5);
    for (auto& v : lattice) v = rng.unit();
    auto noise = [&](double u, double v, int octave, int channel) {
        const double f = (2 << octave);
        const double x = u * f, y = v * f;
        const int x0 = static_cast<int>(x) % (grid - 1), y0 = static_cast<int>(y) % (grid - 1);
        const double fx = x - std::floor(x), fy = y - std::floor(y);
        const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        auto L = [&](int i, int j) { return lattice[((static_cast<size_t>(octave) * 3 + channel) * grid + j) * grid + i]; };
        return (L(x0, y0) * (1 - sx) + L(x0 + 1, y0) * sx) * (1 - sy) + (L(x0, y0 + 1) * (1 - sx) + L(x0 + 1, y0 + 1) * sx) * sy;
    };
    Canvas cv(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                double val = 0, amp = 0.5;
                for (int o = 0; o < 5; ++o, amp *= 0.5) val += amp * noise(u, v, o, ch);
                c[ch] = static_cast<int>(val * 255 * 1.1) + rng.below(13) - 6;
            }
            cv.at(x, y) = rgb(c[0], c[1], c[2]);
        }
    return cv.px;
}

std::vector<uint32_t> fewColoursImage(int w, int h, int s) {
    // A flat chart: grid, bars, legend and hard-edged text; no anti-aliasing, so few colours.
    Canvas cv(w, h, rgb(255, 255, 255));
    const uint32_t colours[] = {rgb(66, 133, 244), rgb(219, 68, 55), rgb(244, 180, 0), rgb(15, 157, 88),
                                rgb(171, 71, 188), rgb(0, 172, 193), rgb(255, 112, 67), rgb(158, 157, 36)};
    Rng rng(41);
    for (int y = 40 * s; y < h - 40 * s; y += 40 * s) cv.rect(80 * s, y, w - 120 * s, 1, rgb(218, 220, 224));
    for (int x = 80 * s; x < w - 40 * s; x += 120 * s) cv.rect(x, 40 * s, 1, h - 80 * s, rgb(232, 234, 237));
    for (int b = 0; 100 * s + b * 26 * s < w - 60 * s; ++b) {
        const int bh = (h - 120 * s) * (20 + rng.below(80)) / 100;
        cv.rect(100 * s + b * 26 * s, h - 40 * s - bh, 18 * s, bh, colours[b % 8]);
    }
    auto font = makeGlyphs(s, 43);
    for (auto& g : font)
        for (auto& c : g.cover) c = c >= 128 ? 255 : 0;
    for (int k = 0; k < 8; ++k) {
        cv.rect(w - 300 * s, 60 * s + k * 30 * s, 16 * s, 16 * s, colours[k]);
        cv.text(font, rng, w - 270 * s, 60 * s + k * 30 * s, w - 20 * s, rgb(32, 33, 36), 2);
    }
    for (int y = 50 * s; y < h - 50 * s; y += 40 * s) cv.text(font, rng, 10 * s, y, 75 * s, rgb(95, 99, 104), 1);
    return cv.px;
}

struct Kind {
    const char* name;
    std::vector<uint32_t> (*make)(int w, int h, int scale);
};
const Kind kKinds[] = {
    {"ui", [](int w, int h, int s) { return uiImage(w, h, s, true); }},
    {"ui_window", [](int w, int h, int s) { return uiImage(w, h, s, false); }},
    {"text", textImage},
    {"gradient", [](int w, int h, int) { return gradientImage(w, h); }},
    {"photo", [](int w, int h, int) { return photoImage(w, h); }},
    {"few_colours", fewColoursImage},
};
struct ImageSize {
    int w, h, scale;
};
const ImageSize kSizes[] = {{1920, 1080, 1}, {2880, 1800, 2}, {5120, 2880, 2}};

// The image under test, made when first asked for and kept until another one is asked for.
struct Sample {
    std::string key;
    Image image;
    std::vector<uint32_t> straight;
    std::string pam;
};
Sample& sample(const Kind& kind, const ImageSize& size) {
    static Sample current;
    const std::string key = std::string(kind.name) + "/" + std::to_string(size.w) + "x" + std::to_string(size.h);
    if (current.key == key) return current;
    current = Sample{};
    current.key = key;
    const std::vector<uint32_t> px = kind.make(size.w, size.h, size.scale);
    ImageBuffer buffer(size.w, size.h);
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
            const uint32_t p = px[static_cast<size_t>(y) * size.w + x];
            buffer.setStraightRGBA(x, y, static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                                   static_cast<uint8_t>(p >> 24));
        }
    current.image = Image(std::move(buffer));
    current.straight = WebPEncoder::argbPixels(current.image).pixels;
    return current;
}

// ---------------------------------------------------------------------------------------------
// Results, for the summary.

struct Result {
    double seconds = 0;  // best of the iterations
    size_t bytes = 0;
    double peakMB = 0;
};
std::map<std::string, std::map<std::string, Result>> gResults;  // image → coder → result

void record(const std::string& image, const std::string& coder, double seconds, size_t bytes, double peakMB) {
    Result& r = gResults[image][coder];
    if (r.bytes == 0 || seconds < r.seconds) r.seconds = seconds;
    r.bytes = bytes;
    r.peakMB = std::max(r.peakMB, peakMB);
}

void setCounters(benchmark::State& state, size_t bytes, double peakMB, const ImageSize& size) {
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bpp"] = bytes * 8.0 / (static_cast<double>(size.w) * size.h);
    state.counters["peak_MB"] = peakMB;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_Ours(benchmark::State& state, const Kind* kind, const ImageSize* size) {
    Sample& s = sample(*kind, *size);
    size_t bytes = 0;
    double peak = 0;
    for (auto _ : state) {
        HeapWatch watch;
        const auto start = std::chrono::steady_clock::now();
        const std::vector<uint8_t> file = WebPEncoder::encode(s.image);
        const double t = secondsSince(start);
        bytes = file.size();
        peak = watch.peakMB();
        record(s.key, "ours", t, bytes, peak);
    }
    setCounters(state, bytes, peak, *size);
}

// libpng at its defaults (zlib level 6, adaptive filters); RGB for opaque images, RGBA otherwise.
struct PngOut {
    std::vector<uint8_t> bytes;
};
png_voidp pngMalloc(png_structp, png_alloc_size_t n) { return trackedMalloc(n); }
void pngFree(png_structp, png_voidp p) { trackedFree(p); }

std::vector<uint8_t> encodePng(const std::vector<uint32_t>& px, int w, int h, bool alpha) {
    PngOut out;
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr, pngMalloc, pngFree);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<PngOut*>(png_get_io_ptr(p));
            o->bytes.insert(o->bytes.end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = px.data() + static_cast<size_t>(y) * w;
        uint8_t* d = row.data();
        for (int x = 0; x < w; ++x) {
            *d++ = static_cast<uint8_t>(src[x] >> 16);
            *d++ = static_cast<uint8_t>(src[x] >> 8);
            *d++ = static_cast<uint8_t>(src[x]);
            if (alpha) *d++ = static_cast<uint8_t>(src[x] >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::move(out.bytes);
}

void BM_Png(benchmark::State& state, const Kind* kind, const ImageSize* size) {
    Sample& s = sample(*kind, *size);
    const bool alpha = !s.image.isOpaque();
    size_t bytes = 0;
    double peak = 0;
    for (auto _ : state) {
        HeapWatch watch;
        const auto start = std::chrono::steady_clock::now();
        const std::vector<uint8_t> file = encodePng(s.straight, size->w, size->h, alpha);
        const double t = secondsSince(start);
        bytes = file.size();
        peak = watch.peakMB();
        record(s.key, "png", t, bytes, peak);
    }
    setCounters(state, bytes, peak, *size);
}

std::filesystem::path workDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("brisklet-webp-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

const std::string& pamFor(Sample& s, const ImageSize& size) {
    if (!s.pam.empty()) return s.pam;
    s.pam = (workDir() / "input.pam").string();
    std::ofstream f(s.pam, std::ios::binary);
    f << "P7\nWIDTH " << size.w << "\nHEIGHT " << size.h << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> rgba(s.straight.size() * 4);
    for (size_t i = 0; i < s.straight.size(); ++i) {
        rgba[i * 4] = static_cast<uint8_t>(s.straight[i] >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(s.straight[i] >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(s.straight[i]);
        rgba[i * 4 + 3] = static_cast<uint8_t>(s.straight[i] >> 24);
    }
    f.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
    return s.pam;
}

struct ToolRun {
    bool ok = false;
    double encodeSeconds = 0;
    size_t bytes = 0;
    double maxRssMB = 0;
};

ToolRun runCwebp(const std::string& input, int level) {
    const std::string output = (workDir() / "output.webp").string(), log = (workDir() / "cwebp.log").string();
    const std::string z = std::to_string(level);
    std::vector<std::string> args{"cwebp", "-quiet", "-v", "-lossless", "-z", z, input, "-o", output};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ToolRun run;
    const int spawned = posix_spawnp(&pid, "cwebp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const std::string tag = "Time to encode picture: ";
        if (line.rfind(tag, 0) == 0) run.encodeSeconds = std::atof(line.c_str() + tag.size());
    }
    run.bytes = std::filesystem::file_size(output);
    run.maxRssMB = usage.ru_maxrss / 1024.0;
    run.ok = run.encodeSeconds > 0 || run.bytes > 0;
    return run;
}

void BM_Cwebp(benchmark::State& state, const Kind* kind, const ImageSize* size, int level) {
    Sample& s = sample(*kind, *size);
    const std::string& pam = pamFor(s, *size);
    ToolRun run;
    for (auto _ : state) {
        run = runCwebp(pam, level);
        if (!run.ok) {
            state.SkipWithError("cwebp did not run (Debian package webp)");
            return;
        }
        state.SetIterationTime(run.encodeSeconds);
        record(s.key, "cwebp -z " + std::to_string(level), run.encodeSeconds, run.bytes, run.maxRssMB);
    }
    setCounters(state, run.bytes, run.maxRssMB, *size);
}

void registerAll() {
    for (const ImageSize& size : kSizes) {
        const int iterations = size.w <= 1920 ? 5 : (size.w <= 2880 ? 3 : 2);
        for (const Kind& kind : kKinds) {
            const std::string suffix = std::string(kind.name) + "/" + std::to_string(size.w) + "x" + std::to_string(size.h);
            benchmark::RegisterBenchmark(("Ours/" + suffix).c_str(), BM_Ours, &kind, &size)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(iterations);
            benchmark::RegisterBenchmark(("Png/" + suffix).c_str(), BM_Png, &kind, &size)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(std::max(1, iterations - 1));
            for (int level : {0, 1, 6})
                benchmark::RegisterBenchmark(("Cwebp_z" + std::to_string(level) + "/" + suffix).c_str(), BM_Cwebp, &kind,
                                             &size, level)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(level == 6 ? 1 : std::max(1, iterations - 1));
        }
    }
}

void printSummary() {
    std::printf("\nSummary (time: best run; ratios are ours ÷ reference, below 1 means ours is smaller or faster)\n");
    std::printf("%-24s %9s %9s %8s | %-25s | %-25s | %-25s | %-25s\n", "image", "ours ms", "ours KB", "peak MB",
                "cwebp -z0 size/time/mem", "cwebp -z1 size/time/mem", "cwebp -z6 size/time/mem", "png size/time/mem");
    for (const auto& [image, coders] : gResults) {
        auto it = coders.find("ours");
        if (it == coders.end()) continue;
        const Result& ours = it->second;
        std::printf("%-24s %9.1f %9.1f %8.1f", image.c_str(), ours.seconds * 1000, ours.bytes / 1024.0, ours.peakMB);
        for (const char* ref : {"cwebp -z 0", "cwebp -z 1", "cwebp -z 6", "png"}) {
            auto r = coders.find(ref);
            if (r == coders.end() || r->second.bytes == 0) {
                std::printf(" | %-25s", "-");
                continue;
            }
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.3f / %.2f / %.2f", static_cast<double>(ours.bytes) / r->second.bytes,
                          r->second.seconds > 0 ? ours.seconds / r->second.seconds : 0.0,
                          r->second.peakMB > 0 ? ours.peakMB / r->second.peakMB : 0.0);
            std::printf(" | %-25s", cell);
        }
        std::printf("\n");
    }
}

}  // namespace

// BRISKLET_WEBP_BENCH_DUMP=folder writes every generated image there as PNG, to look at them.
void dumpSamples(const char* folder) {
    std::filesystem::create_directories(folder);
    for (const ImageSize& size : kSizes)
        for (const Kind& kind : kKinds) {
            Sample& s = sample(kind, size);
            const std::vector<uint8_t> png = encodePng(s.straight, size.w, size.h, !s.image.isOpaque());
            std::string name = s.key;
            std::replace(name.begin(), name.end(), '/', '-');
            std::ofstream(std::filesystem::path(folder) / (name + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
}

int main(int argc, char** argv) {
    if (const char* folder = std::getenv("BRISKLET_WEBP_BENCH_DUMP")) dumpSamples(folder);
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    std::error_code ignored;
    std::filesystem::remove_all(workDir(), ignored);
    return 0;
}
