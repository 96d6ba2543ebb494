// The scroll stitcher offered two frames built from the fuzzed bytes: the second is the first
// scrolled by a fuzzed number of rows under a fuzzed header and footer, its new rows from the
// bytes too. Whatever it answers, the stitcher stays consistent, and a frame it takes renders
// to exactly its height; a frame scrolled past everything shown is never taken.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CaptureCore/Capture/ScrollStitcher.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return -1;
    const int width = 1 + data[0] % 96;
    const int visible = 21 + data[1] % 180;
    const int header = data[2] % 40, footer = data[3] % 40;
    const int shift = data[4] | (data[5] & 1) << 8;
    const uint8_t* pixels = data + 6;
    const size_t count = size - 6;
    // The page: its rows from the bytes, repeating when they run out, each row mixed with a hash
    // of its number so that no two rows of the page are the same.
    const int pageRows = visible + shift;
    auto pagePixel = [&](int x, int y) {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        uint32_t h = uint32_t(y) * 0x9E3779B9U + uint32_t(x) * 0x85EBCA6BU;
        h ^= h >> 15;
        h *= 0x2C1B3C6DU;
        h ^= h >> 12;
        return PixelBGRA{uint8_t(pixels[i % count] ^ h), uint8_t(pixels[(i + 1) % count] ^ (h >> 8)),
                         uint8_t(pixels[(i + 2) % count] ^ (h >> 16)), 255};
    };
    auto frame = [&](int offset) {
        ImageBuffer b(width, header + visible + footer);
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < width; ++x) {
                PixelBGRA p;
                if (y < header)
                    p = PixelBGRA{uint8_t(200 + y), 40, uint8_t(x), 255};
                else if (y >= header + visible)
                    p = PixelBGRA{30, uint8_t(y), 90, 255};
                else
                    p = pagePixel(x, std::min(pageRows - 1, offset + y - header));
                b.setPixel(x, y, p);
            }
        return Image(std::move(b));
    };
    ScrollStitcher stitcher(frame(0));
    const ScrollStitcher::Update answer = stitcher.append(frame(shift));
    if (answer != ScrollStitcher::Update::accepted) {
        if (stitcher.frames() != 1 || stitcher.height() != header + visible + footer) __builtin_trap();
        return 0;
    }
    // No row of the page is in both frames: nothing can confirm a match (rows of 24 bytes and
    // more make two equal rows of the page out of the question).
    if (shift >= visible && width >= 8) __builtin_trap();
    const Image result = stitcher.render();
    if (result.height() != stitcher.height() || result.width() != width) __builtin_trap();
    return 0;
}
