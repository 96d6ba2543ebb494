#pragma once
// CaptureCore/Files: image files as the user meets them: formats, names, export, thumbnails.
// Turns an image into the bytes of a file: one of the capture formats (with the capture's
// resolution, 72 dpi × its scale), a one-page PDF, or the best file under a byte budget. An
// encoder this machine lacks, or a failed WebP encoding, gives PNG and a warning in the log; the
// result says which format was written.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::ImageExport {

struct Encoded {
    std::vector<uint8_t> data;
    CaptureImageFormat format;
};

struct FitResult {
    std::vector<uint8_t> data;
    CaptureImageFormat format;
    std::optional<double> quality;  // nothing when the written format is lossless
    int pixelWidth = 0;
    int pixelHeight = 0;
    double resizeFactor = 1;
};

// Throws CaptureFileError::encodingFailed when the codec fails.
Encoded encode(const Image& image, CaptureImageFormat format, double quality, double scale);
std::vector<uint8_t> data(const Image& image, CaptureImageFormat format, double quality, double scale);

// 72 × max(scale, 1) for a finite scale, else 72.
double dpi(double scale);

// A page of (pixels ÷ max(scale, 1)) points showing the image. Throws encodingFailed.
std::vector<uint8_t> pdfData(const Image& image, double scale);

using Encoder = std::function<Encoded(const Image&, CaptureImageFormat, double quality, double scale)>;

// A file of at most `maxBytes`: full size at falling qualities first (lossy formats 0.9 … 0.4,
// others 0.9), then up to 24 shrinking steps. Throws CaptureFileError::cannotFit when the budget
// cannot be met (at once for a budget below one byte); encoding errors propagate. `encoder` is
// what each attempt calls (encode by default).
FitResult fit(const Image& image, int64_t maxBytes, CaptureImageFormat preferredFormat, double scale,
              const Encoder& encoder = {});

// The image resampled to exactly width × height pixels; nothing for a size below 1 or one the
// image type does not allow.
std::optional<Image> resized(const Image& image, int width, int height);

}  // namespace capture::ImageExport
