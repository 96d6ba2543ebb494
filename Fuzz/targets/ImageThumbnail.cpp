// Preview decoding of outside files: JPEG at a DCT scaling, PNG averaged as its rows arrive,
// HEIF through its embedded thumbnails, at a few preview sizes.
#include <cstddef>
#include <cstdint>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/ImageThumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the preview size, so the fuzzer explores every reduction factor.
    const int longerSide = 1 + data[0] * 4;
    auto decoded = capture::ImageDecoder::decodeForThumbnail(data + 1, size - 1, longerSide);
    if (decoded) (void)capture::ImageThumbnail::fitted(decoded->image, longerSide);
    return 0;
}
