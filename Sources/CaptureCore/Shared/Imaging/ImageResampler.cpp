#include "CaptureCore/Shared/Imaging/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace capture::ImageResampler {

namespace {

constexpr int kWeightBits = 14;

double kernelSupport(Filter f) {
    switch (f) {
        case Filter::bilinear: return 1;
        case Filter::bicubic: return 2;
        case Filter::lanczos3: return 3;
        case Filter::box: return 0.5;
    }
    return 1;
}

double kernel(Filter f, double x) {
    x = std::fabs(x);
    switch (f) {
        case Filter::bilinear: return x < 1 ? 1 - x : 0;
        case Filter::box: return x < 0.5 ? 1 : x == 0.5 ? 0.5 : 0;
        case Filter::bicubic: {
            constexpr double a = -0.5;  // Catmull-Rom
            if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
            if (x < 2) return (((x - 5) * x + 8) * x - 4) * a;
            return 0;
        }
        case Filter::lanczos3: {
            constexpr double radius = 3;
            if (x < 1e-9) return 1;
            if (x >= radius) return 0;
            double px = M_PI * x;
            return radius * std::sin(px) * std::sin(px / radius) / (px * px);
        }
    }
    return 0;
}

// For every output position, the first source index and fixed-point weights summing to 1 << 14.
struct Taps {
    std::vector<int> start, count;
    std::vector<int16_t> weights;  // count weights per output, packed at offset[i]
    std::vector<size_t> offset;
    int maxCount = 0;
};

Taps makeTaps(int source, int target, Filter filter) {
    Taps t;
    const double ratio = double(source) / target;
    const double filterScale = std::max(1.0, ratio);
    const double support = kernelSupport(filter) * filterScale;
    t.start.resize(target);
    t.count.resize(target);
    t.offset.resize(target);
    std::vector<double> w;
    for (int i = 0; i < target; ++i) {
        double center = (i + 0.5) * ratio;
        int first = std::max(0, int(std::floor(center - support)));
        int last = std::min(source - 1, int(std::ceil(center + support)));
        w.clear();
        double sum = 0;
        for (int j = first; j <= last; ++j) {
            double v = kernel(filter, (j + 0.5 - center) / filterScale);
            w.push_back(v);
            sum += v;
        }
        // Trim zero weights at both ends.
        size_t a = 0, b = w.size();
        while (a < b && w[a] == 0) ++a;
        while (b > a && w[b - 1] == 0) --b;
        if (a == b || sum == 0) {
            a = 0, b = 1;
            w.assign(1, 1.0);
            sum = 1;
            first = std::clamp(int(center), 0, source - 1);
        }
        t.start[i] = first + int(a);
        t.count[i] = int(b - a);
        t.offset[i] = t.weights.size();
        int total = 0, biggest = 0;
        for (size_t k = a; k < b; ++k) {
            int16_t q = static_cast<int16_t>(std::lround(w[k] / sum * (1 << kWeightBits)));
            t.weights.push_back(q);
            total += q;
            if (std::abs(q) > std::abs(t.weights[t.offset[i] + biggest])) biggest = int(k - a);
        }
        // The rounding residue goes to the strongest tap, so flat areas stay exactly flat.
        t.weights[t.offset[i] + biggest] =
            static_cast<int16_t>(t.weights[t.offset[i] + biggest] + (1 << kWeightBits) - total);
        t.maxCount = std::max(t.maxCount, t.count[i]);
    }
    return t;
}

struct View {
    const uint8_t* data;
    size_t stride;
    int width;
    int height;
    const uint8_t* row(int y) const { return data + size_t(y) * stride; }
};

View viewOf(const ImageBuffer& b) { return View{b.data(), b.bytesPerRow(), b.width(), b.height()}; }

// Horizontal pass of one source row into 4 × int16 per output pixel, in units of 1/64.
void filterRow(const uint8_t* src, int16_t* out, const Taps& taps, int width) {
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = src + size_t(taps.start[x]) * 4;
        const int16_t* w = &taps.weights[taps.offset[x]];
        int32_t acc[4] = {0, 0, 0, 0};
        for (int k = 0; k < taps.count[x]; ++k, p += 4) {
            acc[0] += w[k] * p[0];
            acc[1] += w[k] * p[1];
            acc[2] += w[k] * p[2];
            acc[3] += w[k] * p[3];
        }
        for (int c = 0; c < 4; ++c) {
            int v = (acc[c] + (1 << (kWeightBits - 7))) >> (kWeightBits - 6);
            out[x * 4 + c] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
        }
    }
}

// Output rows y0 ..< y1: source rows are filtered horizontally into a ring just deep enough for
// the vertical taps, then the ring rows are combined. Each slot remembers which row it holds:
// the first tap need not grow with y (kernels with zeros inside their support, such as
// Catmull-Rom's at ±1, lose those taps when they fall at an end), and a band starts cold.
void resizeBand(const View& src, ImageBuffer& dst, const Taps& hx, const Taps& vy, int y0, int y1) {
    const int dw = dst.width();
    const int ring = vy.maxCount + 1;
    std::vector<int16_t> rows(size_t(ring) * dw * 4);
    std::vector<int> held(size_t(ring), -1);
    std::vector<int32_t> acc(size_t(dw) * 4);
    for (int y = y0; y < y1; ++y) {
        const int first = vy.start[y], count = vy.count[y];
        for (int j = first; j < first + count; ++j) {
            const size_t slot = size_t(j % ring);
            if (held[slot] == j) continue;
            filterRow(src.row(j), &rows[slot * dw * 4], hx, dw);
            held[slot] = j;
        }
        std::fill(acc.begin(), acc.end(), 0);
        const int16_t* w = &vy.weights[vy.offset[y]];
        for (int k = 0; k < count; ++k) {
            const int16_t* r = &rows[size_t((first + k) % ring) * dw * 4];
            const int32_t wk = w[k];
            for (size_t i = 0; i < acc.size(); ++i) acc[i] += wk * r[i];
        }
        uint8_t* out = dst.row(y);
        for (int x = 0; x < dw; ++x) {
            int v[4];
            for (int c = 0; c < 4; ++c)
                v[c] = std::clamp((acc[x * 4 + c] + (1 << (kWeightBits + 5))) >> (kWeightBits + 6), 0, 255);
            // Overshooting kernels may push a colour above its alpha, which premultiplied pixels
            // never have.
            out[x * 4 + 0] = uint8_t(std::min(v[0], v[3]));
            out[x * 4 + 1] = uint8_t(std::min(v[1], v[3]));
            out[x * 4 + 2] = uint8_t(std::min(v[2], v[3]));
            out[x * 4 + 3] = uint8_t(v[3]);
        }
    }
}

ImageBuffer convolve(const View& src, int width, int height, Filter filter) {
    ImageBuffer dst(width, height);
    const Taps hx = makeTaps(src.width, width, filter);
    const Taps vy = makeTaps(src.height, height, filter);
    // Multiply-adds of both passes (a strong reduction costs far more than its output's size
    // says), one thread for every four million of them so that each is worth starting.
    const int64_t work = int64_t(src.height) * width * hx.maxCount + int64_t(width) * height * vy.maxCount;
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = unsigned(std::min<int64_t>({threads, height, std::max<int64_t>(1, work >> 22)}));
    if (threads <= 1) {
        resizeBand(src, dst, hx, vy, 0, height);
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            int y0 = int(int64_t(height) * t / threads), y1 = int(int64_t(height) * (t + 1) / threads);
            pool.emplace_back([&, y0, y1] { resizeBand(src, dst, hx, vy, y0, y1); });
        }
        for (auto& th : pool) th.join();
    }
    return dst;
}

// Averages blocks of k × k pixels (the last ones may be smaller).
ImageBuffer boxReduce(const View& src, int k) {
    int w = (src.width + k - 1) / k, h = (src.height + k - 1) / k;
    ImageBuffer out(w, h);
    std::vector<uint32_t> sums(size_t(w) * 4);
    for (int oy = 0; oy < h; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        int y0 = oy * k, y1 = std::min(src.height, y0 + k);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* p = src.row(y);
            for (int ox = 0; ox < w; ++ox) {
                int x0 = ox * k, x1 = std::min(src.width, x0 + k);
                uint32_t* s = &sums[size_t(ox) * 4];
                for (int x = x0; x < x1; ++x) {
                    const uint8_t* q = p + size_t(x) * 4;
                    s[0] += q[0];
                    s[1] += q[1];
                    s[2] += q[2];
                    s[3] += q[3];
                }
            }
        }
        uint8_t* o = out.row(oy);
        for (int ox = 0; ox < w; ++ox) {
            int x0 = ox * k, x1 = std::min(src.width, x0 + k);
            uint32_t n = uint32_t(x1 - x0) * uint32_t(y1 - y0);
            const uint32_t* s = &sums[size_t(ox) * 4];
            for (int c = 0; c < 4; ++c) o[ox * 4 + c] = uint8_t((s[c] + n / 2) / n);
        }
    }
    return out;
}

inline uint8_t clampByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(v + 0.5f);
}

// Premultiplied colour may never exceed its alpha; sharpening could make it.
inline void storePremultiplied(uint8_t* px, float b, float g, float r, float a) {
    uint8_t alpha = clampByte(a);
    px[0] = std::min(clampByte(b), alpha);
    px[1] = std::min(clampByte(g), alpha);
    px[2] = std::min(clampByte(r), alpha);
    px[3] = alpha;
}

}  // namespace

ImageBuffer resized(const Image& source, int width, int height, Filter filter) {
    if (source.isNull() || width < 1 || height < 1) throw std::invalid_argument("resized: empty size");
    View src{source.row(0), source.bytesPerRow(), source.width(), source.height()};
    if (width == src.width && height == src.height) return source.copyPixels();

    // The preview filters average blocks first while the reduction stays at least twice the final
    // one on both axes: exact for their purpose and far cheaper than wide kernels over a 4K source.
    // Lanczos serves written files, where every source pixel goes through the kernel itself; the
    // box filter is an average of blocks already.
    ImageBuffer reduced;
    int k = filter == Filter::lanczos3 || filter == Filter::box ? 0 : std::min(src.width / width, src.height / height) / 2;
    if (k >= 2) {
        reduced = boxReduce(src, k);
        if (reduced.width() == width && reduced.height() == height) return reduced;
        src = viewOf(reduced);
    }
    return convolve(src, width, height, filter);
}

Image resize(const Image& image, int width, int height) {
    return Image(resized(image, width, height, Filter::lanczos3), image.colorSpace(), image.scale());
}

void unsharpMask(ImageBuffer& buffer, double radius, double intensity) {
    int w = buffer.width(), h = buffer.height();
    if (w < 1 || h < 1 || !(radius > 0) || intensity == 0) return;
    int reach = std::max(1, int(std::ceil(radius * 3)));
    std::vector<float> k(size_t(reach) * 2 + 1);
    double total = 0;
    for (int i = -reach; i <= reach; ++i) total += k[i + reach] = float(std::exp(-(i * i) / (2 * radius * radius)));
    for (float& v : k) v = float(v / total);

    // Separable blur into floats, repeating the edge pixels.
    std::vector<float> tmp(size_t(w) * h * 4), blur(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = buffer.row(y);
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int i = -reach; i <= reach; ++i) {
                const uint8_t* p = row + size_t(std::clamp(x + i, 0, w - 1)) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += k[i + reach] * p[c];
            }
            std::memcpy(&tmp[(size_t(y) * w + x) * 4], acc, sizeof acc);
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int i = -reach; i <= reach; ++i) {
                const float* p = &tmp[(size_t(std::clamp(y + i, 0, h - 1)) * w + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += k[i + reach] * p[c];
            }
            std::memcpy(&blur[(size_t(y) * w + x) * 4], acc, sizeof acc);
        }
    float amount = float(intensity);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = buffer.row(y);
        for (int x = 0; x < w; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            const float* b = &blur[(size_t(y) * w + x) * 4];
            float v[4];
            for (int c = 0; c < 4; ++c) v[c] = p[c] + amount * (p[c] - b[c]);
            storePremultiplied(p, v[0], v[1], v[2], v[3]);
        }
    }
}

}  // namespace capture::ImageResampler
