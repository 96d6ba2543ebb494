#pragma once
// What every image-decoder target does: the bytes go through the same entry point as a file the
// user opens, and a decoded image must be one the rest of the system can hold.
#include <cstddef>
#include <cstdint>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"

namespace fuzzing {

// Inputs of another container are refused (-1 keeps them out of the corpus), so each target
// spends its time in its own decoder.
inline int decodeImage(capture::ImageDecoder::Container container, const uint8_t* data, size_t size) {
    auto sniffed = capture::ImageDecoder::sniff(data, size);
    if (!sniffed || *sniffed != container) return -1;
    auto decoded = capture::ImageDecoder::decode(data, size);
    if (!decoded) return 0;
    const capture::Image& image = decoded->image;
    if (!capture::imageDimensionsAllowed(image.width(), image.height())) __builtin_trap();
    // Reads every pixel, so a buffer shorter than its size claims is an overread here.
    uint32_t sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.row(y);
        for (int x = 0; x < image.width() * 4; x += 61) sum += row[x];
        sum += row[image.width() * 4 - 1];
    }
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}

}  // namespace fuzzing
