#include <gtest/gtest.h>

#include <stdexcept>

#include "CaptureCore/Files/Codecs/ColorMath.h"

using namespace capture;
using ColorMath::Mat3;
using ColorMath::Vec3;

namespace {

void expectNear(const Mat3& a, const Mat3& b, double tolerance, const char* what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << what << " [" << i << "][" << j << "]";
}

constexpr ColorMath::Chromaticity kD65{0.3127, 0.3290};

}  // namespace

TEST(ColorMath, SRGBColorantsMatchThePublishedD50Values) {
    // The rXYZ, gXYZ and bXYZ of the usual sRGB profiles, as columns.
    const Mat3 published{Vec3{0.4361, 0.3851, 0.1431}, Vec3{0.2225, 0.7169, 0.0606}, Vec3{0.0139, 0.0971, 0.7141}};
    const Mat3 m = ColorMath::colorantsD50({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65);
    expectNear(m, published, 6e-4, "sRGB");
    // Full red, green and blue together are the connection space's white.
    const Vec3 white = ColorMath::apply(m, Vec3{1, 1, 1});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(white[i], ColorMath::kD50[i], 1e-9) << i;
}

TEST(ColorMath, BradfordFromD65ToD50) {
    // The 'chad' tag of the usual sRGB profiles, whose D50 is the ICC's (Z = 0.8249).
    const Mat3 published{Vec3{1.047882, 0.022918, -0.050217}, Vec3{0.029586, 0.990478, -0.017075},
                         Vec3{-0.009247, 0.015075, 0.751678}};
    const Vec3 d65 = ColorMath::xyzOf(kD65);
    const Mat3 chad = ColorMath::bradford(d65, ColorMath::kD50);
    expectNear(chad, published, 2e-4, "D65 to D50");
    // Adapting there and back is no change at all.
    const Mat3 back = ColorMath::multiply(ColorMath::bradford(ColorMath::kD50, d65), chad);
    expectNear(back, Mat3{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, 1e-12, "round trip");
}

TEST(ColorMath, InverseUndoesAMatrixAndRefusesASingularOne) {
    const Mat3 m{Vec3{2, 1, 0}, Vec3{0, 3, 1}, Vec3{1, 0, 4}};
    expectNear(ColorMath::multiply(m, ColorMath::inverse(m)), Mat3{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, 1e-12,
               "m × m⁻¹");
    EXPECT_THROW(ColorMath::inverse(Mat3{Vec3{1, 2, 3}, Vec3{2, 4, 6}, Vec3{0, 1, 1}}), std::invalid_argument);
    // Primaries on one line span no gamut.
    EXPECT_THROW(ColorMath::colorantsD50({0.2, 0.2}, {0.3, 0.3}, {0.4, 0.4}, kD65), std::invalid_argument);
}
