#include "CaptureCore/Files/Codecs/ColorProfiles.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "CaptureCore/Files/Codecs/ColorMath.h"
#include "CaptureCore/Files/Codecs/IccProfile.h"

namespace capture::ColorProfiles {

namespace {

using ColorMath::Mat3;
using ColorMath::Vec3;

const Mat3& sRGBColorants() {
    static const Mat3 m = ColorMath::colorantsD50({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290});
    return m;
}

const Mat3& displayP3Colorants() {
    static const Mat3 m = ColorMath::colorantsD50({0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.3127, 0.3290});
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

}  // namespace

ColorSpace recognize(const std::vector<uint8_t>& icc) { return recognize(icc.data(), icc.size()); }

ColorSpace recognize(const uint8_t* icc, size_t size) {
    Reader r{icc, size};
    if (!icc || size < 132 || r.u32(0) > size) return ColorSpace::sRGB();
    if (std::memcmp(icc + 16, "GRAY", 4) == 0) return ColorSpace::gray();
    // Decoded pixels are always RGB: a CMYK (or Lab, or any other) profile cannot describe them,
    // and embedding it again in a file of RGB pixels would make every reader show wrong colours.
    if (std::memcmp(icc + 16, "RGB ", 4) != 0) return ColorSpace::sRGB();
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

const std::vector<uint8_t>& displayP3Profile() { return IccProfile::displayP3(); }

}  // namespace capture::ColorProfiles
