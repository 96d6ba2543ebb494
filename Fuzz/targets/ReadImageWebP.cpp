// Image files the user opens, drops or pastes: the WebP decoder behind readImage.
#include <webp/decode.h>

#include "ImageTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lossless and lossy WebP can both describe a picture of any size in a few bytes (one-symbol
    // codes, skipped macroblocks), so a tiny file may rightly take a canvas of hundreds of
    // megapixels. Zero-filling that takes the instrumented build seconds and teaches the fuzzer
    // nothing smaller pictures do not: the target keeps to 32 megapixels.
    int width = 0, height = 0;
    if (WebPGetInfo(data, size, &width, &height) && int64_t(width) * height > 32'000'000) return -1;
    return fuzzing::decodeImage(capture::ImageDecoder::Container::webp, data, size);
}
