#include "CaptureCore/Files/ColorProfiles.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

namespace capture::ColorProfiles {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr Vec3 kD50 = {0.9642, 1.0, 0.8249};

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

Vec3 mulVec(const Mat3& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 inverse(const Mat3& m) {
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                 m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r;
    r[0] = {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
            (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det};
    r[1] = {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
            (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det};
    r[2] = {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
            (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det};
    return r;
}

Vec3 xyToXYZ(double x, double y) { return {x / y, 1.0, (1 - x - y) / y}; }

// Bradford adaptation from `white` to D50.
Mat3 adaptationToD50(const Vec3& white) {
    const Mat3 bradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    Vec3 src = mulVec(bradford, white), dst = mulVec(bradford, kD50);
    Mat3 scale = {{{dst[0] / src[0], 0, 0}, {0, dst[1] / src[1], 0}, {0, 0, dst[2] / src[2]}}};
    return multiply(inverse(bradford), multiply(scale, bradford));
}

// Columns are the D50-adapted colorants of red, green and blue.
Mat3 colorants(double rx, double ry, double gx, double gy, double bx, double by, double wx, double wy) {
    Vec3 r = xyToXYZ(rx, ry), g = xyToXYZ(gx, gy), b = xyToXYZ(bx, by), w = xyToXYZ(wx, wy);
    Mat3 prim = {{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    Vec3 s = mulVec(inverse(prim), w);
    Mat3 rgbToXYZ;
    for (int i = 0; i < 3; ++i) rgbToXYZ[i] = {prim[i][0] * s[0], prim[i][1] * s[1], prim[i][2] * s[2]};
    return multiply(adaptationToD50(w), rgbToXYZ);
}

const Mat3& sRGBColorants() {
    static const Mat3 m = colorants(0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290);
    return m;
}

const Mat3& displayP3Colorants() {
    static const Mat3 m = colorants(0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290);
    return m;
}

double sRGBCurve(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

// --- reading ---------------------------------------------------------------------------------

struct Reader {
    const uint8_t* p;
    size_t n;
    bool has(size_t off, size_t len) const { return off <= n && len <= n - off; }
    uint32_t u32(size_t off) const {
        return uint32_t(p[off]) << 24 | uint32_t(p[off + 1]) << 16 | uint32_t(p[off + 2]) << 8 | p[off + 3];
    }
    uint16_t u16(size_t off) const { return uint16_t(p[off] << 8 | p[off + 1]); }
    double s15(size_t off) const { return static_cast<int32_t>(u32(off)) / 65536.0; }
};

struct Tag {
    size_t offset = 0, size = 0;
    bool found = false;
};

Tag findTag(const Reader& r, std::string_view sig) {
    if (!r.has(128, 4)) return {};
    uint32_t count = r.u32(128);
    if (count > 1000) return {};
    for (uint32_t i = 0; i < count; ++i) {
        size_t e = 132 + size_t(i) * 12;
        if (!r.has(e, 12)) return {};
        if (std::memcmp(r.p + e, sig.data(), 4) == 0) {
            Tag t{r.u32(e + 4), r.u32(e + 8), true};
            if (!r.has(t.offset, t.size)) return {};
            return t;
        }
    }
    return {};
}

bool readXYZ(const Reader& r, std::string_view sig, Vec3& out) {
    Tag t = findTag(r, sig);
    if (!t.found || t.size < 20 || std::memcmp(r.p + t.offset, "XYZ ", 4) != 0) return false;
    out = {r.s15(t.offset + 8), r.s15(t.offset + 12), r.s15(t.offset + 16)};
    return true;
}

// Evaluates a 'curv' or 'para' tone curve at x; false for anything else.
bool evaluateCurve(const Reader& r, const Tag& t, double x, double& y) {
    if (t.size < 12) return false;
    const uint8_t* base = r.p + t.offset;
    if (std::memcmp(base, "curv", 4) == 0) {
        uint32_t count = r.u32(t.offset + 8);
        if (t.size < 12 + size_t(count) * 2) return false;
        if (count == 0) {
            y = x;
        } else if (count == 1) {
            y = std::pow(x, r.u16(t.offset + 12) / 256.0);
        } else {
            double pos = x * (count - 1);
            size_t i = static_cast<size_t>(pos);
            if (i >= count - 1) i = count - 2;
            double f = pos - i;
            double a = r.u16(t.offset + 12 + i * 2) / 65535.0, b = r.u16(t.offset + 12 + (i + 1) * 2) / 65535.0;
            y = a + (b - a) * f;
        }
        return true;
    }
    if (std::memcmp(base, "para", 4) == 0) {
        static constexpr int kParams[] = {1, 3, 4, 5, 7};
        uint16_t type = r.u16(t.offset + 8);
        if (type > 4 || t.size < 12 + size_t(kParams[type]) * 4) return false;
        double p[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < kParams[type]; ++i) p[i] = r.s15(t.offset + 12 + size_t(i) * 4);
        double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
        switch (type) {
            case 0: y = std::pow(x, g); break;
            case 1: y = x >= -b / a ? std::pow(a * x + b, g) : 0; break;
            case 2: y = x >= -b / a ? std::pow(a * x + b, g) + c : c; break;
            case 3: y = x >= d ? std::pow(a * x + b, g) : c * x; break;
            default: y = x >= d ? std::pow(a * x + b, g) + e : c * x + f; break;
        }
        return true;
    }
    return false;
}

bool curvesAreSRGB(const Reader& r) {
    for (auto sig : {"rTRC", "gTRC", "bTRC"}) {
        Tag t = findTag(r, sig);
        if (!t.found) return false;
        for (double x : {0.02, 0.1, 0.25, 0.5, 0.75, 0.9}) {
            double y;
            if (!evaluateCurve(r, t, x, y) || std::fabs(y - sRGBCurve(x)) > 0.002) return false;
        }
    }
    return true;
}

bool colorantsMatch(const Reader& r, const Mat3& m) {
    Vec3 c[3];
    if (!readXYZ(r, "rXYZ", c[0]) || !readXYZ(r, "gXYZ", c[1]) || !readXYZ(r, "bXYZ", c[2])) return false;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            if (std::fabs(c[col][row] - m[row][col]) > 0.003) return false;
    return true;
}

// --- writing ---------------------------------------------------------------------------------

struct Writer {
    std::vector<uint8_t> b;
    void u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    }
    void u16(uint16_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    void s15(double v) { u32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0)))); }
    void sig(const char* s) { b.insert(b.end(), s, s + 4); }
    void pad() {
        while (b.size() % 4) b.push_back(0);
    }
};

std::vector<uint8_t> mluc(std::string_view ascii) {
    Writer w;
    w.sig("mluc");
    w.u32(0);
    w.u32(1);
    w.u32(12);
    w.sig("enUS");
    w.u32(static_cast<uint32_t>(ascii.size() * 2));
    w.u32(28);
    for (char c : ascii) w.u16(static_cast<uint16_t>(c));
    return w.b;
}

std::vector<uint8_t> xyz(const Vec3& v) {
    Writer w;
    w.sig("XYZ ");
    w.u32(0);
    for (double d : v) w.s15(d);
    return w.b;
}

std::vector<uint8_t> buildDisplayProfile(std::string_view description, const Mat3& m, const Mat3& chad) {
    Writer para;
    para.sig("para");
    para.u32(0);
    para.u16(3);
    para.u16(0);
    for (double d : {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}) para.s15(d);

    Writer sf32;
    sf32.sig("sf32");
    sf32.u32(0);
    for (const auto& row : chad)
        for (double d : row) sf32.s15(d);

    struct Entry {
        const char* sig;
        std::vector<uint8_t> data;
    };
    std::vector<Entry> entries = {
        {"desc", mluc(description)},
        {"cprt", mluc("No copyright, use freely")},
        {"wtpt", xyz(kD50)},
        {"chad", sf32.b},
        {"rXYZ", xyz({m[0][0], m[1][0], m[2][0]})},
        {"gXYZ", xyz({m[0][1], m[1][1], m[2][1]})},
        {"bXYZ", xyz({m[0][2], m[1][2], m[2][2]})},
        {"rTRC", para.b},
    };
    // The three tone curves share one element.
    const size_t tagCount = entries.size() + 2;

    Writer w;
    w.b.resize(128, 0);
    w.u32(static_cast<uint32_t>(tagCount));
    size_t tableStart = w.b.size();
    w.b.resize(tableStart + tagCount * 12, 0);
    std::vector<std::pair<uint32_t, uint32_t>> placed;
    for (auto& e : entries) {
        w.pad();
        placed.emplace_back(static_cast<uint32_t>(w.b.size()), static_cast<uint32_t>(e.data.size()));
        w.b.insert(w.b.end(), e.data.begin(), e.data.end());
    }
    w.pad();
    auto put32 = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) w.b[off + i] = uint8_t(v >> (24 - 8 * i));
    };
    size_t e = tableStart;
    for (size_t i = 0; i < entries.size(); ++i, e += 12) {
        std::memcpy(&w.b[e], entries[i].sig, 4);
        put32(e + 4, placed[i].first);
        put32(e + 8, placed[i].second);
    }
    for (const char* sig : {"gTRC", "bTRC"}) {
        std::memcpy(&w.b[e], sig, 4);
        put32(e + 4, placed.back().first);
        put32(e + 8, placed.back().second);
        e += 12;
    }

    // Header.
    put32(0, static_cast<uint32_t>(w.b.size()));
    put32(8, 0x04300000);
    std::memcpy(&w.b[12], "mntr", 4);
    std::memcpy(&w.b[16], "RGB ", 4);
    std::memcpy(&w.b[20], "XYZ ", 4);
    const uint16_t date[6] = {2024, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        w.b[24 + i * 2] = uint8_t(date[i] >> 8);
        w.b[25 + i * 2] = uint8_t(date[i]);
    }
    std::memcpy(&w.b[36], "acsp", 4);
    for (int i = 0; i < 3; ++i) put32(68 + i * 4, static_cast<uint32_t>(std::lround(kD50[i] * 65536.0)));
    return w.b;
}

}  // namespace

ColorSpace recognize(const std::vector<uint8_t>& icc) { return recognize(icc.data(), icc.size()); }

ColorSpace recognize(const uint8_t* icc, size_t size) {
    Reader r{icc, size};
    if (!icc || size < 132 || r.u32(0) > size) return ColorSpace::sRGB();
    if (std::memcmp(icc + 16, "GRAY", 4) == 0) return ColorSpace::gray();
    if (std::memcmp(icc + 16, "RGB ", 4) == 0 && curvesAreSRGB(r)) {
        if (colorantsMatch(r, sRGBColorants())) return ColorSpace::sRGB();
        if (colorantsMatch(r, displayP3Colorants())) return ColorSpace::displayP3();
    }
    return ColorSpace::fromICC(std::vector<uint8_t>(icc, icc + size));
}

std::vector<uint8_t> profileBytes(const ColorSpace& space) {
    switch (space.kind) {
        case ColorSpace::Kind::displayP3: return displayP3Profile();
        case ColorSpace::Kind::icc: return space.iccProfile;
        default: return {};
    }
}

const std::vector<uint8_t>& displayP3Profile() {
    static const std::vector<uint8_t> bytes =
        buildDisplayProfile("Display P3", displayP3Colorants(), adaptationToD50(xyToXYZ(0.3127, 0.3290)));
    return bytes;
}

}  // namespace capture::ColorProfiles
