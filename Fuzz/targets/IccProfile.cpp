// Embedded colour profiles of every image format: recognised as sRGB, Display P3 or grey, or kept.
#include "CaptureCore/Files/Codecs/ColorProfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    capture::ColorSpace space = capture::ColorProfiles::recognize(data, size);
    // What is kept is written into the next file unchanged.
    std::vector<uint8_t> bytes = capture::ColorProfiles::profileBytes(space);
    if (space.kind == capture::ColorSpace::Kind::icc && bytes != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
    return 0;
}
