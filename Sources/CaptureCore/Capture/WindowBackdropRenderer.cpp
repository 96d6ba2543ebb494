#include "CaptureCore/Capture/WindowBackdropRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CaptureCore/Editor/Imaging/BackdropGradients.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Shared/Imaging/BoxBlur.h"

namespace capture::WindowBackdropRenderer {

namespace {

// The shadow of the rounded window, in points: 8 down, blurred by 28, black at 32 %.
constexpr double kShadowOffset = 8;
constexpr double kShadowBlur = 28;
constexpr double kShadowAlpha = 0.32;

uint8_t toByte(double c) {
    if (!(c > 0)) return 0;  // also NaN
    if (c >= 1) return 255;
    return static_cast<uint8_t>(c * 255 + 0.5);
}

uint8_t scaleByte(uint8_t v, double f) {
    return static_cast<uint8_t>(v * f + 0.5);
}

// ---- backdrop fills --------------------------------------------------------------------------

void fillSolid(ImageBuffer& out, double r, double g, double b) {
    const uint8_t px[4] = {toByte(b), toByte(g), toByte(r), 255};
    uint8_t* first = out.row(0);
    for (int x = 0; x < out.width(); ++x) std::memcpy(first + size_t(x) * 4, px, 4);
    for (int y = 1; y < out.height(); ++y) std::memcpy(out.row(y), first, out.bytesPerRow());
}

// A linear gradient from the top-left corner (start) to the bottom-right corner (end), extended
// beyond both ends, interpolated in sRGB as stored. Colours come from a table of 4096 steps along
// the axis, finer than a byte can show.
void fillGradient(ImageBuffer& out, const BackdropGradient& gradient) {
    constexpr int kSteps = 4096;
    const RGBA s = gradient.start, e = gradient.end;
    std::vector<PixelBGRA> table(kSteps + 1);
    for (int i = 0; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        const double a = s.a + (e.a - s.a) * t;
        table[size_t(i)] = PixelBGRA{toByte((s.b + (e.b - s.b) * t) * a), toByte((s.g + (e.g - s.g) * t) * a),
                                     toByte((s.r + (e.r - s.r) * t) * a), toByte(a)};
    }
    const double W = out.width(), H = out.height();
    const double step = W / (W * W + H * H) * kSteps;  // table steps per pixel along x
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* row = out.row(y);
        const double base = (y + 0.5) * H / (W * W + H * H) * kSteps;
        for (int x = 0; x < out.width(); ++x) {
            const double t = std::clamp(base + (x + 0.5) * step, 0.0, double(kSteps));
            std::memcpy(row + size_t(x) * 4, &table[size_t(t + 0.5)], 4);
        }
    }
}

// Which source pixels feed one destination pixel, and how much.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// Resampling weights for `dst` pixels of a source axis of `src` pixels drawn at `scale` with its
// first pixel at destination coordinate `origin`. A tent filter widened to the scale when shrinking
// (so every source pixel counts) and plain linear interpolation when enlarging; edges repeat.
std::vector<Taps> resampleTaps(int src, int dst, double scale, double origin) {
    const double support = std::max(1.0, 1.0 / scale);
    std::vector<Taps> taps(static_cast<size_t>(dst));
    for (int i = 0; i < dst; ++i) {
        const double center = (i + 0.5 - origin) / scale;  // in source pixels
        int lo = static_cast<int>(std::floor(center - support - 0.5));
        int hi = static_cast<int>(std::ceil(center + support - 0.5));
        Taps& t = taps[static_cast<size_t>(i)];
        std::vector<float> w(static_cast<size_t>(hi - lo + 1), 0.f);
        double total = 0;
        for (int k = lo; k <= hi; ++k) {
            double wk = 1.0 - std::fabs(k + 0.5 - center) / support;
            if (wk <= 0) continue;
            w[static_cast<size_t>(k - lo)] = static_cast<float>(wk);
            total += wk;
        }
        // Fold taps beyond the edges onto the edge pixels.
        const int first = std::clamp(lo, 0, src - 1), last = std::clamp(hi, 0, src - 1);
        t.first = first;
        t.weights.assign(static_cast<size_t>(last - first + 1), 0.f);
        for (int k = lo; k <= hi; ++k) {
            int c = std::clamp(k, 0, src - 1);
            t.weights[static_cast<size_t>(c - first)] +=
                static_cast<float>(w[static_cast<size_t>(k - lo)] / total);
        }
    }
    return taps;
}

// The wallpaper scaled to cover the canvas and centred; what overflows is cut off.
void drawWallpaper(ImageBuffer& out, const Image& wallpaper) {
    const int W = out.width(), H = out.height();
    const int a = wallpaper.width(), b = wallpaper.height();
    const double s = std::max(double(W) / a, double(H) / b);
    const double ox = W / 2.0 - a * s / 2.0, oy = H / 2.0 - b * s / 2.0;
    const std::vector<Taps> columns = resampleTaps(a, W, s, ox);
    const std::vector<Taps> rows = resampleTaps(b, H, s, oy);

    const int firstColumn = columns.front().first;
    const int lastColumn = columns.back().first + static_cast<int>(columns.back().weights.size()) - 1;
    const int span = lastColumn - firstColumn + 1;
    std::vector<float> line(static_cast<size_t>(span) * 4);
    for (int y = 0; y < H; ++y) {
        std::fill(line.begin(), line.end(), 0.f);
        const Taps& ty = rows[static_cast<size_t>(y)];
        for (size_t k = 0; k < ty.weights.size(); ++k) {
            const float w = ty.weights[k];
            if (w == 0) continue;
            const uint8_t* src = wallpaper.row(ty.first + static_cast<int>(k)) + size_t(firstColumn) * 4;
            for (int i = 0; i < span * 4; ++i) line[size_t(i)] += w * src[i];
        }
        uint8_t* dst = out.row(y);
        for (int x = 0; x < W; ++x) {
            const Taps& tx = columns[static_cast<size_t>(x)];
            float acc[4] = {0, 0, 0, 0};
            const float* src = line.data() + size_t(tx.first - firstColumn) * 4;
            for (size_t k = 0; k < tx.weights.size(); ++k)
                for (int c = 0; c < 4; ++c) acc[c] += tx.weights[k] * src[k * 4 + size_t(c)];
            const float alpha = std::clamp(acc[3], 0.f, 255.f);
            for (int c = 0; c < 3; ++c)
                dst[x * 4 + c] = static_cast<uint8_t>(std::lround(std::clamp(acc[c], 0.f, alpha)));
            dst[x * 4 + 3] = static_cast<uint8_t>(std::lround(alpha));
        }
    }
}

// ---- the rounded window --------------------------------------------------------------------

// Antialiased coverage of the window's rounded rectangle for canvas pixels. The window rectangle
// lies on whole pixels, so only the corner arcs give partial coverage; there the signed distance
// to the arc decides, half a pixel of ramp either side.
struct RoundedWindow {
    int64_t left, top, width, height;  // canvas pixels, top-left origin
    double radius;

    double coverage(int64_t x, int64_t y) const {
        if (radius <= 0) return 1;
        const double px = double(x - left) + 0.5, py = double(y - top) + 0.5;
        const double cx = std::clamp(px, radius, width - radius);
        const double cy = std::clamp(py, radius, height - radius);
        const double dx = px - cx, dy = py - cy;
        if (dx == 0 && dy == 0) return 1;
        const double d = std::sqrt(dx * dx + dy * dy) - radius;
        return std::clamp(0.5 - d, 0.0, 1.0);
    }
};

// ---- shadow ----------------------------------------------------------------------------------

using BoxBlur::blur3;
using BoxBlur::Boxes;
using BoxBlur::boxesForSigma;

uint16_t toFraction16(float v) {
    return static_cast<uint16_t>(std::clamp(v, 0.f, 1.f) * 65535.f + 0.5f);
}

// Columns [from, to) of a canvas row that the window will cover with opaque pixels.
struct Covered {
    int64_t from = 0, to = 0;
};

// Darkens `canvas` by the shadow of the layer's alpha over the mask rectangle [mx0, mx1) x
// [my0, my1) (`alphaRow(y, out)` writes one row of it), blurred by `sigma` and moved down by
// `offsetY` pixels. Only what lands on the canvas and stays visible (`covered[y]` is hidden under
// the window) is computed; the blur runs along rows first, then down bands of columns.
template <class AlphaRow>
void castShadow(ImageBuffer& canvas, int mx0, int my0, int mx1, int my1, AlphaRow alphaRow, double sigma,
                int offsetY, double opacity, const std::vector<Covered>& covered) {
    const int W = canvas.width(), H = canvas.height();
    const int maskColumns = mx1 - mx0, maskRows = my1 - my0;
    Boxes boxes = boxesForSigma(sigma);
    // After the first box no value exceeds the mask's span over the box width: a shadow spread so
    // thin that it cannot change a byte is not drawn at all.
    const double firstBox = 2.0 * boxes.radii[0] + 1;
    const double peak = std::min(1.0, maskColumns / firstBox) * std::min(1.0, maskRows / firstBox);
    if (opacity * peak < 0.5 / 255) return;
    // Only an absurd scale reaches this: keep the work and the band buffers bounded by the canvas.
    const double sigmaLimit = 4.0 * std::max(W, H) + 256;
    if (sigma > sigmaLimit) boxes = boxesForSigma(sigmaLimit);
    const int e = boxes.extent;
    // Columns the shadow reaches on the canvas, and rows of the mask's blurred image that land on it.
    const int64_t nx0 = std::max<int64_t>(0, int64_t(mx0) - e), nx1 = std::min<int64_t>(W, int64_t(mx1) + e);
    const int64_t dy0 = std::max<int64_t>(0, int64_t(my0) - e + offsetY);
    const int64_t dy1 = std::min<int64_t>(H, int64_t(my1) + e + offsetY);
    if (nx0 >= nx1 || dy0 >= dy1) return;
    const int columns = int(nx1 - nx0);

    // Rows blurred across, as 16-bit fractions, for the columns that reach the canvas. Most rows of
    // a window repeat the one above (an opaque window between its corners), so a row whose alpha
    // equals the previous one reuses its result.
    std::vector<uint16_t> plane(size_t(columns) * size_t(maskRows));
    std::vector<float> alpha(static_cast<size_t>(maskColumns));
    std::vector<float> previous, line, scratch;
    const int lineLength = maskColumns + 2 * e;
    for (int y = 0; y < maskRows; ++y) {
        alphaRow(my0 + y, alpha.data());
        uint16_t* out = plane.data() + size_t(y) * size_t(columns);
        if (y > 0 && alpha == previous) {
            std::copy(out - columns, out, out);
            continue;
        }
        line.assign(size_t(lineLength), 0.f);
        std::copy(alpha.begin(), alpha.end(), line.begin() + e);
        blur3<1>(line, scratch, lineLength, boxes);
        const float* blurred = line.data() + (nx0 - mx0 + e);
        for (int c = 0; c < columns; ++c) out[c] = toFraction16(blurred[c]);
        previous.swap(alpha);
        alpha.resize(size_t(maskColumns));
    }

    constexpr int kBand = 64;
    const int columnLength = maskRows + 2 * e;
    const uint32_t scale16 = static_cast<uint32_t>(std::lround(opacity * 65536));
    for (int c0 = 0; c0 < columns; c0 += kBand) {
        const int lanes = std::min(kBand, columns - c0);
        line.assign(size_t(columnLength) * kBand, 0.f);
        for (int y = 0; y < maskRows; ++y) {
            const uint16_t* in = plane.data() + size_t(y) * size_t(columns) + size_t(c0);
            float* dst = line.data() + size_t(e + y) * kBand;
            for (int k = 0; k < lanes; ++k) dst[k] = in[k] * (1.f / 65535.f);
        }
        blur3<kBand>(line, scratch, columnLength, boxes);
        for (int64_t Y = dy0; Y < dy1; ++Y) {
            const float* s = line.data() + size_t(Y - offsetY - (my0 - e)) * kBand;
            uint8_t* px = canvas.row(int(Y)) + size_t(nx0 + c0) * 4;
            const int64_t hideFrom = covered[size_t(Y)].from - (nx0 + c0),
                          hideTo = covered[size_t(Y)].to - (nx0 + c0);
            for (int k = 0; k < lanes; ++k) {
                if (k >= hideFrom && k < hideTo) continue;
                // Black at `shade` over the pixel: colour scales down, alpha gathers the shade.
                const uint32_t shade = (uint32_t(toFraction16(s[k])) * scale16) >> 16;  // 0...65535
                if (shade == 0) continue;
                const uint32_t keep = 65536 - shade;
                uint8_t* q = px + k * 4;
                for (int ch = 0; ch < 3; ++ch) q[ch] = uint8_t((q[ch] * keep + 32768) >> 16);
                q[3] = uint8_t((q[3] * keep + 255 * shade + 32768) >> 16);
            }
        }
    }
}

}  // namespace

Image apply(const Image& window, double scale, const WindowBackdrop& settings, const Image& wallpaper) {
    if (settings.style == WindowBackdrop::Style::transparent || window.isNull()) return window;

    // Stored settings may hold any padding: refuse a canvas no image may have before allocating.
    const double paddingPixels = std::round(settings.padding * scale);
    if (!std::isfinite(paddingPixels) || std::fabs(paddingPixels) > 2.0 * kMaxImageSide) return window;
    const int64_t p = static_cast<int64_t>(paddingPixels);
    const int64_t w = window.width(), h = window.height();
    const int64_t W = w + 2 * p, H = h + 2 * p;
    if (!imageDimensionsAllowed(W, H)) return window;

    ImageBuffer canvas(static_cast<int>(W), static_cast<int>(H));
    switch (settings.style) {
        case WindowBackdrop::Style::solid:
            fillSolid(canvas, settings.red, settings.green, settings.blue);
            break;
        case WindowBackdrop::Style::gradient:
            fillGradient(canvas, backdropGradient(settings.gradientIndex));
            break;
        case WindowBackdrop::Style::wallpaper:
            if (wallpaper.isNull())
                fillGradient(canvas, backdropGradient(0));
            else
                drawWallpaper(canvas, wallpaper);
            break;
        case WindowBackdrop::Style::transparent:
            break;
    }

    double radius = settings.cornerRadius * scale;
    if (!(radius > 0)) radius = 0;
    radius = std::min(radius, std::min(w, h) / 2.0);
    const RoundedWindow shape{p, p, w, h, radius};

    // The window as it lands on the canvas (a negative padding cuts it).
    const int mx0 = int(std::max<int64_t>(0, p)), my0 = int(std::max<int64_t>(0, p));
    const int mx1 = int(std::min<int64_t>(W, p + w)), my1 = int(std::min<int64_t>(H, p + h));
    if (mx0 >= mx1 || my0 >= my1) return Image(std::move(canvas), ColorSpace::sRGB(), scale);

    // Coverage is partial only within `span` pixels of either end of a row in a corner band.
    auto cornerSpan = [&](int y) -> int64_t {
        const double py = double(y - p) + 0.5;
        if (!(py < radius || py > h - radius)) return 0;
        return std::min<int64_t>(w, static_cast<int64_t>(std::ceil(radius - 0.5)));
    };
    auto alphaRow = [&](int y, float* out) {
        const uint8_t* src = window.row(int(y - p));
        const int64_t span = cornerSpan(y);
        for (int x = mx0; x < mx1; ++x) {
            const int64_t i = x - p;
            float a = src[i * 4 + 3] * (1.f / 255.f);
            if (span && a > 0 && (i < span || i >= w - span)) a *= static_cast<float>(shape.coverage(x, y));
            out[x - mx0] = a;
        }
    };
    const double blur = std::max(0.0, kShadowBlur * scale);
    const int offsetY =
        static_cast<int>(std::lround(std::clamp(kShadowOffset * scale, -double(H), double(H))));
    // Under an opaque window the shadow never shows: leave those pixels alone.
    std::vector<Covered> covered(static_cast<size_t>(H));
    if (window.isOpaque()) {
        for (int y = my0; y < my1; ++y) {
            const int64_t span = cornerSpan(y);
            covered[size_t(y)] =
                Covered{std::max<int64_t>(mx0, p + span), std::min<int64_t>(mx1, p + w - span)};
        }
    }
    castShadow(canvas, mx0, my0, mx1, my1, alphaRow, blur / 2, offsetY, kShadowAlpha, covered);

    // The rounded window over its shadow, drawn once and unscaled: covered runs are copied whole,
    // the corners and any translucent pixels blended.
    auto blend = [&](const uint8_t* src, uint8_t* dst, int y, int64_t from, int64_t to, bool edge) {
        for (int64_t x = from; x < to; ++x) {
            const uint8_t* s = src + (x - p) * 4;
            uint8_t* d = dst + x * 4;
            uint8_t sp[4] = {s[0], s[1], s[2], s[3]};
            if (edge) {
                const double cover = shape.coverage(x, y);
                for (int c = 0; c < 4; ++c) sp[c] = scaleByte(sp[c], cover);
            }
            if (sp[3] == 255) {
                std::memcpy(d, sp, 4);
            } else if (sp[3] != 0) {
                const unsigned keep = 255u - sp[3];
                for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(sp[c] + (d[c] * keep + 127) / 255);
            }
        }
    };
    for (int y = my0; y < my1; ++y) {
        const uint8_t* src = window.row(int(y - p));
        uint8_t* dst = canvas.row(y);
        const int64_t span = cornerSpan(y);
        const int64_t from = std::max<int64_t>(mx0, p + span), to = std::min<int64_t>(mx1, p + w - span);
        if (from >= to) {
            blend(src, dst, y, mx0, mx1, span > 0);
            continue;
        }
        blend(src, dst, y, mx0, from, span > 0);
        if (covered[size_t(y)].to > covered[size_t(y)].from)
            std::memcpy(dst + from * 4, src + (from - p) * 4, size_t(to - from) * 4);
        else
            blend(src, dst, y, from, to, false);
        blend(src, dst, y, to, mx1, span > 0);
    }
    return Image(std::move(canvas), ColorSpace::sRGB(), scale);
}

Image applyWithDesktopPicture(const Image& window, double scale, const WindowBackdrop& settings) {
    Image wallpaper;
    if (settings.style == WindowBackdrop::Style::wallpaper) {
        EditorAssets::shared().ensureWallpaper();
        wallpaper = EditorAssets::shared().wallpaperImage();
    }
    return apply(window, scale, settings, wallpaper);
}

}  // namespace capture::WindowBackdropRenderer
