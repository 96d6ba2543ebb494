// The header reader of the history's file facts on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "CaptureCore/Files/ImageFacts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)capture::ImageFacts::pixelSize(data, size);
    return 0;
}
