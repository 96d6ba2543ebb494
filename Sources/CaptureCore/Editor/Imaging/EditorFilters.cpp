#include "CaptureCore/Editor/Imaging/EditorFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "CaptureCore/Shared/Imaging/BoxBlur.h"
#include "CaptureCore/Shared/Imaging/ImageResampler.h"

namespace capture::EditorFilters {

bool bitmapAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           width * height <= kMaxBitmapPixels;
}

const std::vector<FilterPreset>& filterPresets() {
    static const std::vector<FilterPreset> presets{
        {"", "원본"},          {"vivid", "선명"},   {"warm", "따뜻하게"}, {"cool", "차갑게"},
        {"dramatic", "극적"},  {"matte", "매트"},   {"mono", "흑백"},     {"noir", "누아르"},
        {"tonal", "톤"},       {"sepia", "세피아"}, {"chrome", "크롬"},   {"fade", "바램"},
        {"instant", "인스턴트"},
    };
    return presets;
}

namespace {

struct Color3 {
    float r, g, b;
};

constexpr float kLumR = 0.2125f, kLumG = 0.7154f, kLumB = 0.0721f;

float luminance(const Color3& c) { return kLumR * c.r + kLumG * c.g + kLumB * c.b; }
float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN gives 0

Color3 saturate(Color3 c, float saturation) {
    const float l = luminance(c);
    return {l + (c.r - l) * saturation, l + (c.g - l) * saturation, l + (c.b - l) * saturation};
}
Color3 contrasted(Color3 c, float contrast) {
    return {(c.r - 0.5f) * contrast + 0.5f, (c.g - 0.5f) * contrast + 0.5f, (c.b - 0.5f) * contrast + 0.5f};
}
Color3 colorControls(Color3 c, float contrast, float saturation) {
    return contrasted(saturate(c, saturation), contrast);
}
Color3 gray(float l) { return {l, l, l}; }

// Tables between sRGB-encoded and linear values over [0, 1], fine enough for float pipelines.
constexpr int kTable = 4096;
struct TransferTables {
    std::array<float, kTable + 1> toLinear{}, toEncoded{};
    TransferTables() {
        for (int i = 0; i <= kTable; ++i) {
            const double v = double(i) / kTable;
            toLinear[size_t(i)] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
            toEncoded[size_t(i)] = float(v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
        }
    }
};
const TransferTables& transfer() {
    static const TransferTables tables;
    return tables;
}
float lookup(const std::array<float, kTable + 1>& table, float v) {
    const float x = clamp01(v) * kTable;
    const int i = std::min(int(x), kTable - 1);
    const float t = x - float(i);
    return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * t;
}

// The white of a black body at `kelvin`, as sRGB fractions (a fitted curve, good to a few percent).
Color3 blackBody(double kelvin) {
    const double t = std::clamp(kelvin, 1000.0, 40000.0) / 100;
    double r, g, b;
    if (t <= 66) {
        r = 255;
        g = 99.4708025861 * std::log(t) - 161.1195681661;
    } else {
        r = 329.698727446 * std::pow(t - 60, -0.1332047592);
        g = 288.1221695283 * std::pow(t - 60, -0.0755148492);
    }
    if (t >= 66)
        b = 255;
    else if (t <= 19)
        b = 0;
    else
        b = 138.5177312231 * std::log(t - 10) - 305.0447927307;
    return {float(std::clamp(r, 1.0, 255.0) / 255), float(std::clamp(g, 1.0, 255.0) / 255),
            float(std::clamp(b, 1.0, 255.0) / 255)};
}

// The gains that carry a neutral of 6500 K to 6500 − 2600 × amount: a positive amount warms. The
// gains keep the luminance of white, so the shift does not brighten or darken the picture.
Color3 temperatureGains(double amount) {
    const Color3 from = blackBody(6500), to = blackBody(6500 - 2600 * amount);
    Color3 g{to.r / from.r, to.g / from.g, to.b / from.b};
    const float l = luminance(g);
    return {g.r / l, g.g / l, g.b / l};
}

// A tone curve through five points, straight between them.
struct ToneCurve {
    std::array<std::pair<float, float>, 5> points;
    float operator()(float x) const {
        x = clamp01(x);
        for (size_t i = 1; i < points.size(); ++i)
            if (x <= points[i].first) {
                const auto [x0, y0] = points[i - 1];
                const auto [x1, y1] = points[i];
                return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
            }
        return points.back().second;
    }
};
constexpr ToneCurve kMatteCurve{{{{0, 0.1f}, {0.25f, 0.28f}, {0.5f, 0.52f}, {0.75f, 0.74f}, {1, 0.92f}}}};

enum class Preset { none, vivid, warm, cool, dramatic, matte, mono, noir, tonal, sepia, chrome, fade, instant };

Preset presetFor(std::string_view id) {
    static constexpr std::array<std::pair<std::string_view, Preset>, 12> table{{
        {"vivid", Preset::vivid}, {"warm", Preset::warm},   {"cool", Preset::cool},   {"dramatic", Preset::dramatic},
        {"matte", Preset::matte}, {"mono", Preset::mono},   {"noir", Preset::noir},   {"tonal", Preset::tonal},
        {"sepia", Preset::sepia}, {"chrome", Preset::chrome}, {"fade", Preset::fade}, {"instant", Preset::instant},
    }};
    for (const auto& [name, preset] : table)
        if (name == id) return preset;
    return Preset::none;
}

struct Pipeline {
    Preset preset = Preset::none;
    float intensity = 1;
    bool dissolve = false;
    bool exposure = false;
    float exposureGain = 1;
    bool controls = false;
    float contrast = 1, saturation = 1;
    bool temperature = false;
    Color3 temperatureGain{1, 1, 1};
    Color3 warmGain{1, 1, 1}, coolGain{1, 1, 1};
    double width = 1, height = 1;  // for the vignette

    Color3 applyPreset(Color3 c, int x, int y) const {
        switch (preset) {
            case Preset::none:
                return c;
            case Preset::vivid: {
                // Vibrance: the less saturated a colour, the more it gains.
                const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
                c = saturate(c, 1 + 0.6f * (1 - clamp01(mx - mn)));
                return colorControls(c, 1.08f, 1.15f);
            }
            case Preset::warm:
                return {c.r * warmGain.r, c.g * warmGain.g, c.b * warmGain.b};
            case Preset::cool:
                return {c.r * coolGain.r, c.g * coolGain.g, c.b * coolGain.b};
            case Preset::dramatic: {
                c = colorControls(c, 1.3f, 0.85f);
                // Vignette of intensity 0.6 and radius 1.5: darkening grows towards the corners.
                const double dx = (x + 0.5) / width - 0.5, dy = (y + 0.5) / height - 0.5;
                const double d = std::sqrt(dx * dx + dy * dy) / std::sqrt(0.5) * (1.5 / 1.5);
                const double ramp = std::clamp((d - 0.3) / 0.7, 0.0, 1.0);
                const float f = float(1 - 0.6 * ramp * ramp * (3 - 2 * ramp));
                return {c.r * f, c.g * f, c.b * f};
            }
            case Preset::matte:
                return saturate({kMatteCurve(c.r), kMatteCurve(c.g), kMatteCurve(c.b)}, 0.85f);
            case Preset::mono:
                return gray(luminance(c));
            case Preset::noir:
                return gray((luminance(c) - 0.5f) * 1.45f + 0.5f);
            case Preset::tonal:
                return gray((luminance(c) - 0.5f) * 0.9f + 0.52f);
            case Preset::sepia: {
                const Color3 s{0.393f * c.r + 0.769f * c.g + 0.189f * c.b, 0.349f * c.r + 0.686f * c.g + 0.168f * c.b,
                               0.272f * c.r + 0.534f * c.g + 0.131f * c.b};
                constexpr float k = 0.85f;
                return {c.r + (s.r - c.r) * k, c.g + (s.g - c.g) * k, c.b + (s.b - c.b) * k};
            }
            case Preset::chrome:
                return colorControls(c, 1.1f, 1.25f);
            case Preset::fade:
                c = saturate(c, 0.65f);
                return {0.08f + 0.84f * c.r, 0.08f + 0.84f * c.g, 0.08f + 0.84f * c.b};
            case Preset::instant:
                c = saturate(c, 0.85f);
                return {c.r * 0.98f + 0.06f, c.g * 0.96f + 0.03f, c.b * 0.85f + 0.04f};
        }
        return c;
    }

    Color3 operator()(Color3 c0, int x, int y) const {
        Color3 c = c0;
        if (preset != Preset::none) {
            const Color3 p = applyPreset(c0, x, y);
            c = dissolve ? Color3{c0.r + (p.r - c0.r) * intensity, c0.g + (p.g - c0.g) * intensity,
                                  c0.b + (p.b - c0.b) * intensity}
                         : p;
        }
        if (exposure) {
            const auto& t = transfer();
            c = {lookup(t.toEncoded, lookup(t.toLinear, c.r) * exposureGain),
                 lookup(t.toEncoded, lookup(t.toLinear, c.g) * exposureGain),
                 lookup(t.toEncoded, lookup(t.toLinear, c.b) * exposureGain)};
        }
        if (controls) c = colorControls(c, contrast, saturation);
        if (temperature) c = {c.r * temperatureGain.r, c.g * temperatureGain.g, c.b * temperatureGain.b};
        return c;
    }
};

float finiteOr(double v, double fallback) { return std::isfinite(v) ? float(v) : float(fallback); }

}  // namespace

Image adjustedImage(const Image& picture, const ImageAdjustments& adjustments) {
    if (adjustments.isIdentity() || picture.isNull()) return picture;
    Pipeline pipe;
    if (!adjustments.preset.empty()) {
        pipe.preset = presetFor(adjustments.preset);
        pipe.intensity = finiteOr(adjustments.intensity, 1);
        pipe.dissolve = !(pipe.intensity >= 0.999f);
        pipe.intensity = clamp01(pipe.intensity);
    }
    pipe.warmGain = temperatureGains(0.6);
    pipe.coolGain = temperatureGains(-0.6);
    if (adjustments.exposure != 0 && std::isfinite(adjustments.exposure)) {
        pipe.exposure = true;
        pipe.exposureGain = float(std::exp2(std::clamp(adjustments.exposure, -20.0, 20.0)));
    }
    if ((adjustments.contrast != 1 || adjustments.saturation != 1) && std::isfinite(adjustments.contrast) &&
        std::isfinite(adjustments.saturation)) {
        pipe.controls = true;
        pipe.contrast = float(adjustments.contrast);
        pipe.saturation = float(adjustments.saturation);
    }
    if (adjustments.temperature != 0 && std::isfinite(adjustments.temperature)) {
        pipe.temperature = true;
        pipe.temperatureGain = temperatureGains(adjustments.temperature);
    }
    const int W = picture.width(), H = picture.height();
    pipe.width = W;
    pipe.height = H;

    ImageBuffer out(W, H);
    for (int y = 0; y < H; ++y) {
        const uint8_t* src = picture.row(y);
        uint8_t* dst = out.row(y);
        for (int x = 0; x < W; ++x) {
            const uint8_t* s = src + size_t(x) * 4;
            const uint8_t a = s[3];
            uint8_t* d = dst + size_t(x) * 4;
            if (a == 0) continue;  // the unadjusted transparency is kept: nothing shows here
            const float inv = 1.f / a;
            const Color3 c = pipe({s[2] * inv, s[1] * inv, s[0] * inv}, x, y);
            // Premultiplied by the unadjusted alpha: the result stays within the source's shape.
            d[0] = uint8_t(clamp01(c.b) * a + 0.5f);
            d[1] = uint8_t(clamp01(c.g) * a + 0.5f);
            d[2] = uint8_t(clamp01(c.r) * a + 0.5f);
            d[3] = a;
        }
    }
    if (adjustments.sharpness > 0 && std::isfinite(adjustments.sharpness))
        ImageResampler::unsharpMask(out, 1.6, 1.5 * std::min(adjustments.sharpness, 100.0));
    return Image(std::move(out), ColorSpace::sRGB(), picture.scale());
}

std::optional<RGBA> averageEdgeColor(const Image& picture) {
    if (picture.isNull()) return std::nullopt;
    const int W = picture.width(), H = picture.height();
    const int stepX = std::max(1, W / 24), stepY = std::max(1, H / 24);
    double r = 0, g = 0, b = 0;
    int count = 0;
    auto sample = [&](int x, int y) {
        const uint8_t* p = picture.row(y) + size_t(x) * 4;
        if (!(p[3] / 255.0 > 0.2)) return;
        b += p[0] / 255.0;
        g += p[1] / 255.0;
        r += p[2] / 255.0;
        ++count;
    };
    for (int x = 0; x < W; x += stepX) {
        sample(x, 0);
        sample(x, H - 1);
    }
    for (int y = 0; y < H; y += stepY) {
        sample(0, y);
        sample(W - 1, y);
    }
    if (count == 0) return std::nullopt;
    return RGBA(r / count, g / count, b / count, 1);
}

void gaussianBlur(ImageBuffer& buffer, double sigma) {
    if (!(sigma > 0) || buffer.width() == 0) return;
    const int W = buffer.width(), H = buffer.height();
    std::vector<float> plane(size_t(W) * size_t(H) * 4);
    const uint8_t* src = buffer.data();
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = src[i];
    BoxBlur::blurPlane4(plane, W, H, sigma, true);
    uint8_t* dst = buffer.data();
    for (size_t i = 0; i < plane.size(); i += 4) {
        const float a = std::clamp(plane[i + 3], 0.f, 255.f);
        for (size_t c = 0; c < 3; ++c) dst[i + c] = uint8_t(std::clamp(plane[i + c], 0.f, a) + 0.5f);
        dst[i + 3] = uint8_t(a + 0.5f);
    }
}

Image blurredBackdrop(const Image& picture) {
    if (picture.isNull()) return Image();
    const int W = picture.width(), H = picture.height();
    const double f = std::min(360.0 / std::max(W, H), 1.0);
    const int w = std::max(1, int(std::lround(W * f))), h = std::max(1, int(std::lround(H * f)));
    ImageBuffer small = ImageResampler::resized(picture, w, h, ImageResampler::Filter::bilinear);
    gaussianBlur(small, 18);
    return Image(std::move(small));
}

std::optional<RegionPixels> regionPixels(const Image& picture, Size imageSize, const Rect& rect, double strength) {
    if (picture.isNull() || rect.isNull()) return std::nullopt;
    const double k = picture.width() / std::max(imageSize.width, 1.0);
    const Rect r = rect.standardized();
    const double W = picture.width(), H = picture.height();
    // Picture space has its origin at the lower left, as the document has.
    const double x0 = std::max(0.0, std::floor(r.minX() * k)), y0 = std::max(0.0, std::floor(r.minY() * k));
    const double x1 = std::min(W, std::ceil(r.maxX() * k)), y1 = std::min(H, std::ceil(r.maxY() * k));
    if (!(x1 - x0 >= 1) || !(y1 - y0 >= 1)) return std::nullopt;
    RegionPixels q;
    q.x = int(x0);
    q.width = int(x1 - x0);
    q.y = int(H - y1);  // rows from the top
    q.height = int(y1 - y0);
    const double radius = strength * k;
    q.radius = std::isfinite(radius) ? std::max(radius, 2.0) : 2.0;
    // A radius beyond the picture's size changes nothing more; keep the grids finite.
    q.radius = std::min(q.radius, 2.0 * std::max(W, H) + 2);
    return q;
}

namespace {

// Premultiplied source pixels with the picture's edges repeated outward.
struct Source {
    const Image& picture;
    int W, H;
    const uint8_t* at(int x, int y) const {
        return picture.row(std::clamp(y, 0, H - 1)) + size_t(std::clamp(x, 0, W - 1)) * 4;
    }
};

// Region coordinates: u to the right and v upward from the region's lower-left corner, in pixels.
struct Frame {
    RegionPixels q;
    double u(int px) const { return px + 0.5 - q.x; }
    double v(int py) const { return double(q.y + q.height) - (py + 0.5); }
    // Source pixel under region point (u, v).
    int px(double u) const { return int(std::floor(q.x + u)); }
    int py(double v) const { return int(std::floor(q.y + q.height - v)); }
};

void store(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 4); }

ImageBuffer pixelate(const Source& src, const Frame& f) {
    const RegionPixels& q = f.q;
    const double r = q.radius;
    ImageBuffer out(q.width, q.height);
    const int columns = int(std::ceil(q.width / r)), rows = int(std::ceil(q.height / r));
    for (int j = 0; j < rows; ++j) {
        // Rows of cell j, counted upward from the region's bottom edge, as image rows.
        const int bottom = q.y + q.height;
        const int rowHi = bottom - int(std::ceil(j * r - 0.5)) - 1;
        const int rowLo = bottom - int(std::ceil((j + 1) * r - 0.5));
        for (int i = 0; i < columns; ++i) {
            const int colLo = q.x + int(std::ceil(i * r - 0.5));
            const int colHi = q.x + int(std::ceil((i + 1) * r - 0.5)) - 1;
            const int cx0 = std::max(colLo, 0), cx1 = std::min(colHi, src.W - 1);
            const int cy0 = std::max(rowLo, 0), cy1 = std::min(rowHi, src.H - 1);
            uint64_t sum[4] = {0, 0, 0, 0};
            uint64_t n = 0;
            for (int y = cy0; y <= cy1; ++y) {
                const uint8_t* p = src.picture.row(y) + size_t(cx0) * 4;
                for (int x = cx0; x <= cx1; ++x, p += 4) {
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                    ++n;
                }
            }
            if (n == 0) continue;
            uint8_t px[4];
            for (int c = 0; c < 4; ++c) px[c] = uint8_t((sum[c] + n / 2) / n);
            for (int y = std::max(rowLo, q.y); y <= std::min(rowHi, q.y + q.height - 1); ++y)
                for (int x = std::max(colLo, q.x); x <= std::min(colHi, q.x + q.width - 1); ++x)
                    store(out.row(y - q.y) + size_t(x - q.x) * 4, px);
        }
    }
    return out;
}

// A pseudo-random fraction for a cell, the same for every call.
double hash01(int64_t i, int64_t j, uint32_t salt) {
    uint64_t h = uint64_t(i) * 0x9E3779B97F4A7C15ull ^ (uint64_t(j) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= salt * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return double(h >> 11) / double(1ull << 53);
}

ImageBuffer hexagons(const Source& src, const Frame& f) {
    const RegionPixels& q = f.q;
    // Pointy-top hexagons of side s in axial coordinates, the lattice's origin at the corner.
    const double s = q.radius / std::sqrt(3.0);
    ImageBuffer out(q.width, q.height);
    for (int y = 0; y < q.height; ++y) {
        const double v = f.v(q.y + y);
        for (int x = 0; x < q.width; ++x) {
            const double u = f.u(q.x + x);
            const double fq = (std::sqrt(3.0) / 3 * u - v / 3) / s, fr = (2.0 / 3 * v) / s;
            const double fs = -fq - fr;
            double rq = std::round(fq), rr = std::round(fr), rs = std::round(fs);
            const double dq = std::fabs(rq - fq), dr = std::fabs(rr - fr), ds = std::fabs(rs - fs);
            if (dq > dr && dq > ds)
                rq = -rr - rs;
            else if (dr > ds)
                rr = -rq - rs;
            const double cu = s * std::sqrt(3.0) * (rq + rr / 2), cv = s * 1.5 * rr;
            store(out.row(y) + size_t(x) * 4, src.at(f.px(cu), f.py(cv)));
        }
    }
    return out;
}

// Feature points on a jittered grid of `cell`: each pixel takes the colour under its nearest point.
// With `dotRadius`, pixels farther than that from every point show white within the source's alpha.
ImageBuffer cells(const Source& src, const Frame& f, double cell, double dotRadius, uint32_t salt) {
    const RegionPixels& q = f.q;
    ImageBuffer out(q.width, q.height);
    auto point = [&](int64_t i, int64_t j) {
        return std::pair<double, double>{(i + hash01(i, j, salt)) * cell, (j + hash01(i, j, salt + 1)) * cell};
    };
    for (int y = 0; y < q.height; ++y) {
        const double v = f.v(q.y + y);
        const int64_t j = int64_t(std::floor(v / cell));
        for (int x = 0; x < q.width; ++x) {
            const double u = f.u(q.x + x);
            const int64_t i = int64_t(std::floor(u / cell));
            double best = INFINITY, bu = 0, bv = 0;
            for (int64_t dj = -1; dj <= 1; ++dj)
                for (int64_t di = -1; di <= 1; ++di) {
                    const auto [pu, pv] = point(i + di, j + dj);
                    const double d = (pu - u) * (pu - u) + (pv - v) * (pv - v);
                    if (d < best) {
                        best = d;
                        bu = pu;
                        bv = pv;
                    }
                }
            uint8_t* d = out.row(y) + size_t(x) * 4;
            if (dotRadius > 0 && best > dotRadius * dotRadius) {
                const uint8_t a = src.at(q.x + x, q.y + y)[3];
                const uint8_t white[4] = {a, a, a, a};
                store(d, white);
            } else {
                store(d, src.at(f.px(bu), f.py(bv)));
            }
        }
    }
    return out;
}

// The region plus a margin as wide as the blur reaches, edges of the picture repeated.
ImageBuffer gaussianTile(const Source& src, const RegionPixels& q, double sigma) {
    const int m = BoxBlur::boxesForSigma(sigma).extent;
    const int w = q.width + 2 * m, h = q.height + 2 * m;
    std::vector<float> plane(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        float* row = plane.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = src.at(q.x - m + x, q.y - m + y);
            for (int c = 0; c < 4; ++c) row[size_t(x) * 4 + size_t(c)] = p[c];
        }
    }
    BoxBlur::blurPlane4(plane, w, h, sigma, true);
    ImageBuffer out(q.width, q.height);
    for (int y = 0; y < q.height; ++y) {
        const float* row = plane.data() + (size_t(y + m) * size_t(w) + size_t(m)) * 4;
        uint8_t* d = out.row(y);
        for (int x = 0; x < q.width * 4; x += 4) {
            const float a = std::clamp(row[x + 3], 0.f, 255.f);
            for (int c = 0; c < 3; ++c) d[x + c] = uint8_t(std::clamp(row[x + c], 0.f, a) + 0.5f);
            d[x + 3] = uint8_t(a + 0.5f);
        }
    }
    return out;
}

// A black-and-white dot screen of `width` at `angle` over the blurred tile, its grid at the corner.
void dotScreen(ImageBuffer& tile, const Frame& f, double width, double angle, double sharpness) {
    const RegionPixels& q = f.q;
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double k = 2 * M_PI / width;
    const double gain = 1 / std::max(1 - sharpness, 0.01);
    for (int y = 0; y < q.height; ++y) {
        uint8_t* row = tile.row(y);
        const double v = f.v(q.y + y);
        for (int x = 0; x < q.width; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            if (p[3] == 0) continue;
            const double u = f.u(q.x + x);
            const double su = u * ca + v * sa, sv = -u * sa + v * ca;
            const double pattern = (std::cos(su * k) + std::cos(sv * k)) * 0.25 + 0.5;
            const double l = (kLumR * p[2] + kLumG * p[1] + kLumB * p[0]) / p[3];
            const double value = std::clamp((l - pattern) * gain * 0.5 + 0.5, 0.0, 1.0);
            const uint8_t c = uint8_t(value * p[3] + 0.5);
            p[0] = p[1] = p[2] = c;
        }
    }
}

// The preview tile of a region larger than the budget, made from a reduced copy of the region and
// its surroundings: the effect then costs what the tile's size does, not what the picture's does
// (a 5K region took seconds, and an editor's queue of them froze its closing). The surroundings
// are those the effect reads beyond the region's edge, so the reduced tile's edges match.
Image reducedTile(const Image& picture, const RegionPixels& q, BlurStyle style, int64_t budget);

}  // namespace

Image blurRegion(const Image& picture, Size imageSize, const Rect& rect, BlurStyle style, double strength,
                 std::optional<int64_t> budget) {
    if (style == BlurStyle::blackout) return Image();
    const auto region = regionPixels(picture, imageSize, rect, strength);
    if (!region || !bitmapAllowed(region->width, region->height)) return Image();
    if (budget && *budget > 0 && int64_t(region->width) * region->height > *budget)
        return reducedTile(picture, *region, style, *budget);
    const Source src{picture, picture.width(), picture.height()};
    const Frame frame{*region};
    const double r = region->radius;
    ImageBuffer tile;
    switch (style) {
        case BlurStyle::pixelate:
            tile = pixelate(src, frame);
            break;
        case BlurStyle::gaussian:
            tile = gaussianTile(src, *region, 0.8 * r);
            break;
        case BlurStyle::hexagon:
            tile = hexagons(src, frame);
            break;
        case BlurStyle::crystal:
            tile = cells(src, frame, r, 0, 17);
            break;
        case BlurStyle::pointillize:
            tile = cells(src, frame, 0.6 * r * 1.6, 0.6 * r, 29);
            break;
        case BlurStyle::halftone:
            tile = gaussianTile(src, *region, 0.3 * r);
            dotScreen(tile, frame, 0.9 * r, 0.4, 0.75);
            break;
        case BlurStyle::blackout:
            return Image();
    }
    return Image(std::move(tile));
}

namespace {

Image reducedTile(const Image& picture, const RegionPixels& q, BlurStyle style, int64_t budget) {
    const double f = std::sqrt(double(budget) / (double(q.width) * q.height));
    // Gaussian sigma is at most 0.8 r (three sigmas reach 2.4 r); cells read within r of their edge.
    const int margin = int(std::min(std::ceil(2.5 * q.radius) + 2, 1e6));
    const int W = picture.width(), H = picture.height();
    const int x0 = std::max(0, q.x - margin), y0 = std::max(0, q.y - margin);
    const int x1 = std::min(W, q.x + q.width + margin), y1 = std::min(H, q.y + q.height + margin);
    const Image around = picture.cropped(Rect(x0, y0, x1 - x0, y1 - y0));
    if (around.isNull()) return Image();
    const int sw = std::max(1, int(std::lround((x1 - x0) * f))), sh = std::max(1, int(std::lround((y1 - y0) * f)));
    const Image small(ImageResampler::resized(around, sw, sh, ImageResampler::Filter::bilinear));
    const double fx = double(sw) / (x1 - x0), fy = double(sh) / (y1 - y0);
    // In the reduced copy's own space, one point a pixel, origin at the lower left.
    const double top = (q.y - y0) * fy, height = q.height * fy;
    const Rect inSmall((q.x - x0) * fx, sh - top - height, q.width * fx, height);
    return blurRegion(small, Size{double(sw), double(sh)}, inSmall, style, q.radius * std::sqrt(fx * fy), std::nullopt);
}

}  // namespace

}  // namespace capture::EditorFilters

namespace capture::EditorFilters {

std::optional<RGBABytes> rgba(const Image& picture, int maxSide) {
    if (picture.isNull()) return std::nullopt;
    int w = picture.width(), h = picture.height();
    Image source = picture;
    if (maxSide > 0 && maxSide < std::max(w, h)) {
        const double f = double(maxSide) / std::max(w, h);
        w = std::max(1, int(w * f));
        h = std::max(1, int(h * f));
        source = Image(ImageResampler::resized(picture, w, h, ImageResampler::Filter::bilinear));
    }
    RGBABytes out;
    out.width = w;
    out.height = h;
    out.bytes.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = source.row(y);
        uint8_t* d = out.bytes.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    }
    return out;
}

std::vector<uint8_t> alphaChannel(const RGBABytes& pixels) {
    std::vector<uint8_t> alpha(pixels.bytes.size() / 4);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = pixels.bytes[i * 4 + 3];
    return alpha;
}

Image downscaled(const Image& picture, int maxSide) {
    if (picture.isNull()) return picture;
    const int w = picture.width(), h = picture.height();
    if (maxSide >= std::max(w, h)) return picture;
    const double f = double(maxSide) / std::max(w, h);
    int64_t W = int64_t(w * f), H = int64_t(h * f);
    if (W > kMaxBitmapSide || H > kMaxBitmapSide) return picture;
    W = std::max<int64_t>(W, 1);
    H = std::max<int64_t>(H, 1);
    if (W * H > kMaxBitmapPixels) return picture;
    return Image(ImageResampler::resized(picture, int(W), int(H), ImageResampler::Filter::bicubic),
                 ColorSpace::sRGB(), picture.scale());
}

Image rotated(const Image& picture, bool clockwise) {
    if (picture.isNull() || !bitmapAllowed(picture.width(), picture.height())) return Image();
    const int w = picture.width(), h = picture.height();
    ImageBuffer out(h, w);
    for (int y = 0; y < h; ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(picture.row(y));
        for (int x = 0; x < w; ++x) {
            // Clockwise, source (x, y) lands in row x, column h − 1 − y.
            const int row = clockwise ? x : w - 1 - x, column = clockwise ? h - 1 - y : y;
            std::memcpy(out.row(row) + size_t(column) * 4, s + x, 4);
        }
    }
    return Image(std::move(out), ColorSpace::sRGB(), picture.scale());
}

Image flipped(const Image& picture, bool horizontal) {
    if (picture.isNull() || !bitmapAllowed(picture.width(), picture.height())) return Image();
    const int w = picture.width(), h = picture.height();
    ImageBuffer out(w, h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(picture.row(horizontal ? y : h - 1 - y));
        uint8_t* d = out.row(y);
        if (!horizontal) {
            std::memcpy(d, s, size_t(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) std::memcpy(d + size_t(x) * 4, s + (w - 1 - x), 4);
    }
    return Image(std::move(out), ColorSpace::sRGB(), picture.scale());
}

}  // namespace capture::EditorFilters
