#pragma once
// PNG files. Reading goes through libpng: any PNG into premultiplied BGRA. Writing is our own
// chunk writer, because every capture, export, clipboard copy and thumbnail the application saves
// is a PNG and its size and time are what users notice: the smallest sample layout that holds the
// pixels (grey when the colour space is grey and every pixel is grey, RGB when opaque, a palette of
// 1 to 8 bits when at most 256 colours make a smaller file), the capture's resolution (pHYs), its
// colour profile (iCCP, or sRGB), each row filtered with the PNG filter its bytes favour, and the
// rows deflated by libdeflate in strips on several threads, joined into the one zlib stream the
// format requires.
//
// Thread: any; encode() starts and joins its own worker threads.
//
//   auto bytes = PngCodec::encode(image, {.dpi = 144});

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"

namespace capture::PngCodec {

// Null when the bytes are not a PNG libpng can read, or the image is larger than decoders allow.
std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels = kMaxImagePixels);
// Averaged down by the largest whole factor that keeps the longer side at least `longerSide`
// pixels, row by row as the file is read (interlaced files and factors below 2 decode whole).
std::optional<DecodedImage> decodeReduced(const uint8_t* data, size_t size, int longerSide);

struct Options {
    double dpi = 72;
    // libdeflate's level (1…12). Chosen by measurement on real screenshots, wallpapers, photos
    // and icons (Benchmarks/png-corpus.sh): level 7, with zlib's run-length deflate kept instead
    // on the strips where it is smaller, writes fewer bytes than libpng level 6 with its adaptive
    // filters on every one of them; level 6 did not on photos and icons.
    int compressionLevel = 7;
    // The level for images under `kSmallImagePixels`: libdeflate's near-optimal parse, which on
    // those images (icons, window captures, thumbnails) writes up to 13 % fewer bytes than level 7
    // and fewer than libpng level 9, at tens to a few hundred milliseconds a save; on larger
    // images it costs three to seven times level 7's processor time, too long for a capture's save.
    int smallImageLevel = 10;
    // Threads that filter and deflate strips of rows; 0: one per hardware thread.
    int threads = 0;
};

// Images with fewer pixels than this are deflated at `Options::smallImageLevel`.
inline constexpr int64_t kSmallImagePixels = 2'000'000;

// Throws CaptureFileError::encodingFailed for a null image or when memory runs out.
std::vector<uint8_t> encode(const Image& image, const Options& options = Options());

// Writes the PNG filter type byte (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth) and the row filtered
// with it to `out` (stride + 1 bytes). The filter is the one whose output has the smallest sum of
// absolute signed bytes, the estimate of how well a row will deflate that costs one pass per
// filter. `previous` is the unfiltered row above, null for the first row.
void filterRow(const uint8_t* row, const uint8_t* previous, size_t stride, int bytesPerPixel, uint8_t* out);

// Fewer bytes than zlib's run-length (Z_RLE, memLevel 9) deflate of `data` can come to. Counting
// is a fraction of zlib's work: a strip whose runs cannot beat libdeflate is not run-length coded.
size_t runLengthLowerBound(const uint8_t* data, size_t size);

// Deflaters and their buffers kept for the next save (at most one per hardware thread, of them at
// most two near-optimal ones); they go when the process falls idle (ProcessMemory::releaseFreed).
size_t keptWorkers();

// Pixels per metre for a resolution in dots per inch, rounded half away from zero.
uint32_t pixelsPerMeter(double dpi);

}  // namespace capture::PngCodec
