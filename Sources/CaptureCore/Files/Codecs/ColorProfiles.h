#pragma once
// Maps embedded ICC profiles to the colour spaces the system names (sRGB, Display P3, grey) and
// back to the profile bytes a writer embeds. A profile that is neither is kept byte for byte.

#include <cstdint>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::ColorProfiles {

// sRGB or Display P3 when the profile's colorants and tone curves match them, grey for a grey
// profile, else the bytes themselves. An empty or malformed profile counts as sRGB, and so does a
// profile of a colour space other than RGB or grey (CMYK, Lab): it cannot describe RGB pixels.
ColorSpace recognize(const std::vector<uint8_t>& icc);
ColorSpace recognize(const uint8_t* icc, size_t size);

// The profile to embed for a colour space: empty for sRGB (what every reader assumes) and grey,
// a built display profile for Display P3, the stored bytes otherwise.
std::vector<uint8_t> profileBytes(const ColorSpace& space);

// An ICC v4 matrix/TRC display profile with the Display P3 primaries and the sRGB tone curve.
const std::vector<uint8_t>& displayP3Profile();

}  // namespace capture::ColorProfiles
