#include "CaptureCore/Capture/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace capture::ImageResampler {

namespace {

double kernelSupport(Filter f) { return f == Filter::bilinear ? 1.0 : 2.0; }

double kernel(Filter f, double x) {
    x = std::fabs(x);
    if (f == Filter::bilinear) return x < 1 ? 1 - x : 0;
    constexpr double a = -0.5;  // Catmull-Rom
    if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2) return (((x - 5) * x + 8) * x - 4) * a;
    return 0;
}

// For each output position, the first input sample, the number of samples and their weights.
struct Taps {
    std::vector<int> start;
    std::vector<int> count;
    std::vector<float> weights;  // `stride` weights per output position
    int stride = 0;
};

Taps makeTaps(int inSize, int outSize, Filter f) {
    double scale = double(inSize) / outSize;
    double filterScale = std::max(scale, 1.0);
    double support = kernelSupport(f) * filterScale;
    Taps taps;
    taps.stride = int(std::ceil(support)) * 2 + 1;
    taps.start.resize(outSize);
    taps.count.resize(outSize);
    taps.weights.assign(size_t(outSize) * taps.stride, 0.0f);
    for (int i = 0; i < outSize; ++i) {
        double center = (i + 0.5) * scale;
        int lo = std::max(0, int(center - support + 0.5));
        int hi = std::min(inSize, int(center + support + 0.5));
        int n = std::min(std::max(hi - lo, 1), taps.stride);
        if (lo + n > inSize) lo = inSize - n;
        float* w = &taps.weights[size_t(i) * taps.stride];
        double total = 0;
        for (int j = 0; j < n; ++j) {
            double v = kernel(f, (lo + j - center + 0.5) / filterScale);
            w[j] = float(v);
            total += v;
        }
        if (total != 0)
            for (int j = 0; j < n; ++j) w[j] = float(w[j] / total);
        else
            w[0] = 1.0f;  // cannot happen with these kernels; keeps a pixel rather than black
        taps.start[i] = lo;
        taps.count[i] = n;
    }
    return taps;
}

inline uint8_t clampByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(v + 0.5f);
}

// Premultiplied colour may never exceed its alpha; overshooting kernels could make it.
inline void storePremultiplied(uint8_t* px, float b, float g, float r, float a) {
    uint8_t alpha = clampByte(a);
    px[0] = std::min(clampByte(b), alpha);
    px[1] = std::min(clampByte(g), alpha);
    px[2] = std::min(clampByte(r), alpha);
    px[3] = alpha;
}

struct View {
    const uint8_t* data;
    size_t stride;
    int width;
    int height;
    const uint8_t* row(int y) const { return data + size_t(y) * stride; }
};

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

ImageBuffer horizontal(const View& src, int outWidth, Filter f) {
    Taps t = makeTaps(src.width, outWidth, f);
    ImageBuffer out(outWidth, src.height);
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* in = src.row(y);
        uint8_t* o = out.row(y);
        for (int x = 0; x < outWidth; ++x) {
            const float* w = &t.weights[size_t(x) * t.stride];
            const uint8_t* p = in + size_t(t.start[x]) * 4;
            float b = 0, g = 0, r = 0, a = 0;
            for (int j = 0; j < t.count[x]; ++j, p += 4) {
                b += w[j] * p[0];
                g += w[j] * p[1];
                r += w[j] * p[2];
                a += w[j] * p[3];
            }
            storePremultiplied(o + size_t(x) * 4, b, g, r, a);
        }
    }
    return out;
}

ImageBuffer vertical(const View& src, int outHeight, Filter f) {
    Taps t = makeTaps(src.height, outHeight, f);
    ImageBuffer out(src.width, outHeight);
    std::vector<float> acc(size_t(src.width) * 4);
    for (int y = 0; y < outHeight; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &t.weights[size_t(y) * t.stride];
        for (int j = 0; j < t.count[y]; ++j) {
            const uint8_t* p = src.row(t.start[y] + j);
            float wj = w[j];
            for (size_t i = 0; i < acc.size(); ++i) acc[i] += wj * p[i];
        }
        uint8_t* o = out.row(y);
        for (int x = 0; x < src.width; ++x)
            storePremultiplied(o + size_t(x) * 4, acc[x * 4], acc[x * 4 + 1], acc[x * 4 + 2], acc[x * 4 + 3]);
    }
    return out;
}

View viewOf(const ImageBuffer& b) { return View{b.data(), b.bytesPerRow(), b.width(), b.height()}; }

}  // namespace

ImageBuffer resized(const Image& source, int width, int height, Filter filter) {
    if (source.isNull() || width < 1 || height < 1) throw std::invalid_argument("resized: empty size");
    View src{source.row(0), source.bytesPerRow(), source.width(), source.height()};
    if (width == src.width && height == src.height) return source.copyPixels();

    // Block averaging first while the reduction stays at least twice the final one on both axes:
    // exact for the kernel's purpose and far cheaper than wide kernels over a 4K source.
    ImageBuffer reduced;
    int k = std::min(src.width / width, src.height / height) / 2;
    if (k >= 2) {
        reduced = boxReduce(src, k);
        src = viewOf(reduced);
    }
    ImageBuffer stage;
    if (width != src.width) {
        stage = horizontal(src, width, filter);
        src = viewOf(stage);
    }
    if (height != src.height) return vertical(src, height, filter);
    if (stage.width() > 0) return stage;
    // Only the block reduction ran and it landed on the target size.
    return reduced;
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
