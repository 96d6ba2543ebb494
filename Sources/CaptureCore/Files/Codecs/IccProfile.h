#pragma once
// Colour profiles that the system embeds in the files it writes, built in code rather than shipped.

#include <cstdint>
#include <vector>

#include "CaptureCore/Files/Codecs/ColorMath.h"

namespace capture::IccProfile {

// An ICC v4.4 display profile (matrix/TRC) for Display P3: the P3 primaries with a D65 white
// adapted to the D50 connection space by the Bradford transform, and the sRGB transfer curve.
// Built once; identical bytes on every call.
const std::vector<uint8_t>& displayP3();

using Chromaticity = ColorMath::Chromaticity;

// A matrix/TRC display profile for any RGB primaries and white point with the sRGB transfer curve.
std::vector<uint8_t> matrixTRCProfile(const char* description, Chromaticity red, Chromaticity green, Chromaticity blue,
                                      Chromaticity white);

}  // namespace capture::IccProfile
