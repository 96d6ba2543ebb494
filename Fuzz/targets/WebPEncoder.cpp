// Our own lossless WebP writer on small fuzzed images: libwebp must decode every file it writes to
// exactly the pixels that went in. Input: width, height, option bits, then ARGB pixel bytes
// (repeated to fill the image).
#include <webp/decode.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "CaptureCore/Files/WebP/WebPEncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return -1;
    const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const uint8_t bits = data[2], more = data[3];
    capture::WebPEncoder::Options options;
    options.palette = bits & 1;
    options.subtractGreen = bits & 2;
    options.predictor = bits & 4;
    options.backwardReferences = bits & 8;
    options.predictorBits = 2 + (bits >> 4) % 8;
    if (more & 0x80) options.forcedPredictor = more % 14;
    if (more & 0x40) options.colorCacheBits = (more >> 1) % 12;
    const uint8_t* px = data + 4;
    const size_t pxBytes = size - 4;

    std::vector<uint32_t> argb(size_t(width) * height);
    for (size_t i = 0; i < argb.size(); ++i) {
        uint8_t b[4];
        for (size_t k = 0; k < 4; ++k) b[k] = px[(i * 4 + k) % pxBytes];
        argb[i] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    std::vector<uint8_t> file = capture::WebPEncoder::encode(argb, width, height, std::nullopt, options);

    int w = 0, h = 0;
    uint8_t* decoded = WebPDecodeBGRA(file.data(), file.size(), &w, &h);
    if (!decoded || w != width || h != height) __builtin_trap();
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint8_t* p = decoded + i * 4;
        uint32_t got = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        if (got != argb[i]) __builtin_trap();
    }
    WebPFree(decoded);
    return 0;
}
