#pragma once
// Resizing and sharpening of premultiplied BGRA pixels with separable convolution kernels.
// Working on premultiplied values keeps the colours of transparent pixels from bleeding into
// their neighbours. Kernels are widened by the shrink factor, so a reduction averages every source
// pixel. Both passes run in fixed point with weights that sum exactly to one, so flat areas stay
// exactly flat. Rows are filtered horizontally into a small ring of rows and then vertically, so
// memory stays a few rows however large the image; large jobs are split into bands over
// several threads.

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::ImageResampler {

enum class Filter {
    bilinear,  // a triangle kernel: smooth, no overshoot (thumbnails, samplers)
    bicubic,   // Catmull-Rom: sharper, for upscaling captures
    lanczos3,  // three lobes: the sharpest, for images written to files
    box,       // the mean of the source pixels each output pixel covers, for reductions: a change
               // stays in the pixels that cover it (animation frames stored by their changes)
};

// The visible pixels of `source` resampled to width × height (both at least 1; throws
// std::invalid_argument otherwise or for a null image). With the bilinear and bicubic filters,
// large reductions first average whole blocks of pixels, so their cost follows the output rather
// than the input; Lanczos always filters the source itself.
ImageBuffer resized(const Image& source, int width, int height, Filter filter);

// Lanczos-3 resizing that keeps the colour space and scale of `image`.
Image resize(const Image& image, int width, int height);

// Adds `intensity` × (pixel − Gaussian blur of standard deviation `radius`); edge pixels repeat
// beyond the border so the edges do not darken. Colours stay within their alpha.
void unsharpMask(ImageBuffer& buffer, double radius, double intensity);

}  // namespace capture::ImageResampler
