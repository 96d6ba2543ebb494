#include "CaptureCore/Files/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace capture::ImageResampler {

namespace {

constexpr int kWeightBits = 14;
constexpr double kRadius = 3;

double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1;
    if (x >= kRadius) return 0;
    double px = M_PI * x;
    return kRadius * std::sin(px) * std::sin(px / kRadius) / (px * px);
}

// For every output position, the first source index and fixed-point weights summing to 1 << 14.
struct Taps {
    std::vector<int> start, count;
    std::vector<int16_t> weights;  // count weights per output, packed at offset[i]
    std::vector<size_t> offset;
    int maxCount = 0;
};

Taps makeTaps(int source, int target) {
    Taps t;
    const double ratio = double(source) / target;
    const double filterScale = std::max(1.0, ratio);
    const double support = kRadius * filterScale;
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
            double v = lanczos3((j + 0.5 - center) / filterScale);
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
        t.weights[t.offset[i] + biggest] = static_cast<int16_t>(t.weights[t.offset[i] + biggest] + (1 << kWeightBits) - total);
        t.maxCount = std::max(t.maxCount, t.count[i]);
    }
    return t;
}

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

void resizeBand(const Image& src, ImageBuffer& dst, const Taps& hx, const Taps& vy, int y0, int y1) {
    const int dw = dst.width();
    const int ring = vy.maxCount + 1;
    std::vector<int16_t> rows(size_t(ring) * dw * 4);
    int next = y0 < y1 ? vy.start[y0] : 0;
    std::vector<int32_t> acc(size_t(dw) * 4);
    for (int y = y0; y < y1; ++y) {
        const int first = vy.start[y], count = vy.count[y];
        if (next < first) next = first;
        while (next < first + count) {
            filterRow(src.row(next), &rows[size_t(next % ring) * dw * 4], hx, dw);
            ++next;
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
            // Ringing may push a colour above its alpha, which premultiplied pixels never have.
            out[x * 4 + 0] = uint8_t(std::min(v[0], v[3]));
            out[x * 4 + 1] = uint8_t(std::min(v[1], v[3]));
            out[x * 4 + 2] = uint8_t(std::min(v[2], v[3]));
            out[x * 4 + 3] = uint8_t(v[3]);
        }
    }
}

}  // namespace

Image resize(const Image& image, int width, int height) {
    ImageBuffer dst(width, height);
    const Taps hx = makeTaps(image.width(), width);
    const Taps vy = makeTaps(image.height(), height);
    const int64_t work = int64_t(width) * height;
    unsigned threads = work < (1 << 20) ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = std::min<unsigned>(threads, static_cast<unsigned>(height));
    if (threads <= 1) {
        resizeBand(image, dst, hx, vy, 0, height);
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            int y0 = int(int64_t(height) * t / threads), y1 = int(int64_t(height) * (t + 1) / threads);
            pool.emplace_back([&, y0, y1] { resizeBand(image, dst, hx, vy, y0, y1); });
        }
        for (auto& th : pool) th.join();
    }
    return Image(std::move(dst), image.colorSpace(), image.scale());
}

}  // namespace capture::ImageResampler
