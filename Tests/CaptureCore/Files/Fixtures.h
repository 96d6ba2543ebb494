#pragma once
// Test images and files made with the codec libraries directly (never with the code under test),
// and a few probes: log lines written, the largest single allocation of a call.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::test {

// Straight RGBA pixels, row by row.
struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    static Rgba filled(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // Left half one colour, right half another.
    static Rgba halves(int w, int h, const uint8_t left[3], const uint8_t right[3]);
};

Image toImage(const Rgba& rgba, double scale = 1);

// PNG through libpng; `icc` becomes an iCCP chunk when not empty; `ppm` a pHYs chunk when above 0.
std::vector<uint8_t> pngBytes(const Rgba& rgba, const std::vector<uint8_t>& icc = {}, uint32_t ppm = 0,
                              bool gray = false);
// A PNG whose header announces width × height but that carries one tiny IDAT.
std::vector<uint8_t> pngWithHeaderOnly(uint32_t width, uint32_t height);
// A valid, all-black 1-bit grey PNG: a small file for a large image.
std::vector<uint8_t> blackBilevelPng(uint32_t width, uint32_t height);
// Baseline JPEG at quality 95 with an EXIF APP1 carrying `orientation` (0: no EXIF).
// With an orientation, an EXIF block holding it and, when `exifPadding` > 0, an image description
// of that many bytes: camera EXIF blocks are tens of kilobytes.
std::vector<uint8_t> jpegBytes(const Rgba& rgba, int orientation = 0, size_t exifPadding = 0);
// A CMYK JPEG of one ink colour (0 = no ink … 255 = full) with the profile embedded; Adobe's
// inverted storage when `adobe` (libjpeg then writes its Adobe marker).
std::vector<uint8_t> cmykJpegBytes(int width, int height, const uint8_t cmyk[4], const std::vector<uint8_t>& icc,
                                   bool adobe);
// One TIFF with one page per image.
// Uncompressed RGB pages; `orientation` is written as the TIFF orientation tag of each page.
std::vector<uint8_t> tiffBytes(const std::vector<Rgba>& pages, int orientation = 1);
std::vector<uint8_t> webpLosslessBytes(const Rgba& rgba);
// Lossy WebP through libwebp's simple encoder (0 = lowest quality); transparency adds an ALPH chunk.
std::vector<uint8_t> webpLossyBytes(const Rgba& rgba, float quality);
// A two-frame GIF; the first frame uses palette colour 1 with colour 0 transparent.
std::vector<uint8_t> gifBytes(int w, int h, const uint8_t first[3], const uint8_t second[3]);

// A matrix/TRC ICC profile from literal colorants (s15.16 as doubles), an 1024-entry curve of the
// given gamma (0: the sRGB curve) and the given data colour space ("RGB " or "GRAY").
std::vector<uint8_t> iccProfile(const double colorants[9], double gamma, const char* space = "RGB ");

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// Lines of the shared diagnostic log (all day files) that contain `needle`, after a flush.
int logLinesContaining(const std::string& needle);

// The largest single operator-new request made while `work` ran on this thread or any other
// (Support/LargestAllocation.h, replaced for this folder's executable in Fixtures.cpp).
size_t largestAllocationDuring(const std::function<void()>& work);

// Runs a command through the shell; its exit status.
int run(const std::string& command);

// How far, in MB, the resident size of a child process grows while it runs `work`: the test's own
// process has grown before and would hide the peak. -1 when the child fails (or `work` calls
// _exit with a non-zero status).
long peakGrowthMegabytesOf(const std::function<void()>& work);

// Channel distance helpers for lossy comparisons.
bool near(PixelBGRA p, uint8_t r, uint8_t g, uint8_t b, int tolerance);

}  // namespace capture::test
