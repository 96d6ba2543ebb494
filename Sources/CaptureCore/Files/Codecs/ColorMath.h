#pragma once
// The 3 × 3 matrix arithmetic of RGB colour spaces: primaries given as chromaticities become the
// matrix from linear RGB to XYZ, adapted to the D50 white of the ICC connection space.

#include <array>

namespace capture::ColorMath {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;  // rows

// The connection space's white, D50, as the ICC header and the XYZ tags state it.
inline constexpr Vec3 kD50{0.9642, 1.0, 0.8249};

struct Chromaticity {
    double x = 0, y = 0;
};

Mat3 multiply(const Mat3& a, const Mat3& b);
Vec3 apply(const Mat3& m, const Vec3& v);
// Throws std::invalid_argument for a singular matrix.
Mat3 inverse(const Mat3& m);

// XYZ of a chromaticity at luminance Y = 1.
Vec3 xyzOf(Chromaticity c);

// Bradford chromatic adaptation from one white to another.
Mat3 bradford(const Vec3& from, const Vec3& to);

// Linear RGB → XYZ under `white`, then adapted to D50: the columns are the colorants an ICC
// profile stores as rXYZ, gXYZ and bXYZ. Throws std::invalid_argument for degenerate primaries.
Mat3 colorantsD50(Chromaticity red, Chromaticity green, Chromaticity blue, Chromaticity white);

}  // namespace capture::ColorMath
