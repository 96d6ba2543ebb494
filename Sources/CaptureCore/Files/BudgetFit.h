#pragma once
// A lossy file under a byte budget in few whole-image encodes, for exports of large captures.
// ImageExport::fit walks the qualities 0.9 … 0.4 one full encode at a time before it shrinks the
// image, so a 5K screenshot that fits nowhere at full size costs eight encodes. Here the first
// full encode at 0.9 is measured, a sample of the picture (every fourth band of 16 rows: what a
// JPEG encoder sees, in a quarter of the pixels) is encoded at every quality to learn how the size
// falls with it, and the whole image is then encoded only at the quality (or the size) the
// sample predicts, corrected by what each real encode shows.
//
// Same contract as ImageExport::fit: at most `maxBytes`, qualities 0.9 … 0.4 at full size before
// any shrinking, shrunk images at 0.4; cannotFit when nothing fits; encoding errors propagate.
// The quality found may be one step lower than fit's when the sample overestimates.
// A lossless preferred format goes to ImageExport::fit unchanged.
//
//   auto result = BudgetFit::fit(image, 1'000'000, CaptureImageFormat::jpeg, scale);

#include "CaptureCore/Files/ImageExport.h"

namespace capture::BudgetFit {

struct Stats {
    int attempts = 0;  // encodes of the whole (or the shrunk whole) image
    int probes = 0;    // encodes of the sample
};

ImageExport::FitResult fit(const Image& image, int64_t maxBytes, CaptureImageFormat preferredFormat, double scale,
                           const ImageExport::Encoder& encoder = {}, Stats* stats = nullptr);

// The sample: every fourth band of 16 rows, the bands stacked; the image itself when it is shorter
// than four bands.
Image sample(const Image& image);

}  // namespace capture::BudgetFit
