// EXIF blocks as JPEG, HEIF and TIFF files carry them (orientation and resolution).
#include <cmath>

#include "CaptureCore/Files/Codecs/ExifMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto values = capture::ExifMetadata::read(data, size);
    if (values.orientation < 1 || values.orientation > 8) __builtin_trap();
    for (const auto& dpi : {values.dpiX, values.dpiY})
        if (dpi && (!std::isfinite(*dpi) || *dpi <= 0)) __builtin_trap();
    return 0;
}
