#pragma once
// High-quality resizing: a separable Lanczos-3 filter on premultiplied pixels (so colours of
// transparent pixels never bleed into their neighbours), widened by the shrink factor so a
// downscale averages every source pixel. Rows are filtered horizontally into a small ring of rows
// and then vertically, so memory stays a few rows however large the image; large images are split
// into bands over several threads.

#include "CaptureCore/Shared/Image.h"

namespace capture::ImageResampler {

// `width` and `height` must be positive. The result keeps the colour space and scale of `image`.
Image resize(const Image& image, int width, int height);

}  // namespace capture::ImageResampler
