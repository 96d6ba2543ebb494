#include "CaptureCore/Files/Codecs/ColorMath.h"

#include <cmath>
#include <stdexcept>

namespace capture::ColorMath {

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

Vec3 apply(const Mat3& m, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) r[i] += m[i][k] * v[k];
    return r;
}

Mat3 inverse(const Mat3& m) {
    const double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
                 h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (std::fabs(det) < 1e-12) throw std::invalid_argument("ColorMath: singular matrix");
    return Mat3{Vec3{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                Vec3{(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                Vec3{(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
}

Vec3 xyzOf(Chromaticity c) { return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y}; }

Mat3 bradford(const Vec3& from, const Vec3& to) {
    const Mat3 cone{Vec3{0.8951, 0.2664, -0.1614}, Vec3{-0.7502, 1.7135, 0.0367}, Vec3{0.0389, -0.0685, 1.0296}};
    const Vec3 s = apply(cone, from), d = apply(cone, to);
    const Mat3 scale{Vec3{d[0] / s[0], 0, 0}, Vec3{0, d[1] / s[1], 0}, Vec3{0, 0, d[2] / s[2]}};
    return multiply(inverse(cone), multiply(scale, cone));
}

Mat3 colorantsD50(Chromaticity red, Chromaticity green, Chromaticity blue, Chromaticity white) {
    // Each primary is scaled so that full red, green and blue together give the white.
    const Vec3 r = xyzOf(red), g = xyzOf(green), b = xyzOf(blue), wp = xyzOf(white);
    const Mat3 primaries{Vec3{r[0], g[0], b[0]}, Vec3{r[1], g[1], b[1]}, Vec3{r[2], g[2], b[2]}};
    const Vec3 s = apply(inverse(primaries), wp);
    Mat3 toXYZ{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) toXYZ[i][j] = primaries[i][j] * s[j];
    return multiply(bradford(wp, kD50), toXYZ);
}

}  // namespace capture::ColorMath
