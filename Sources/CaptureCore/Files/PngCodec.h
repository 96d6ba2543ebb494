#pragma once
// PNG through libpng: reading any PNG into premultiplied BGRA, and writing with the capture's
// resolution (pHYs), its colour profile, and the smallest sample layout that holds the pixels
// (RGB when opaque, grey when the colour space is grey).

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Files/ImageDecoder.h"

namespace capture::PngCodec {

std::optional<DecodedImage> decode(const uint8_t* data, size_t size);
// Averaged down by the largest whole factor that keeps the longer side at least `longerSide`
// pixels, row by row as the file is read (interlaced files and factors below 2 decode whole).
std::optional<DecodedImage> decodeReduced(const uint8_t* data, size_t size, int longerSide);

struct Options {
    double dpi = 72;
    // zlib level. Chosen by measurement on screenshots (Benchmarks/ImageEncode): level 3 with the
    // per-row filter choice below writes fewer bytes than libpng's defaults (level 6, adaptive
    // filters) in about a quarter of the time.
    int compressionLevel = 3;
};

// Throws CaptureFileError::encodingFailed when libpng refuses.
std::vector<uint8_t> encode(const Image& image, const Options& options = Options());

// True when a row of samples deflates better with the Sub filter than unfiltered: when fewer than
// half of its pixels repeat their left neighbour (photographs, gradients).
bool prefersSubFilter(const uint8_t* row, int width, int channels);

// Pixels per metre for a resolution in dots per inch, rounded half away from zero.
uint32_t pixelsPerMeter(double dpi);

}  // namespace capture::PngCodec
