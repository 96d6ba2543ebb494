#pragma once
// Resizing and sharpening of premultiplied BGRA pixels with separable convolution kernels.
// Working on premultiplied values keeps transparent neighbours from darkening edges.

#include "CaptureCore/Shared/Image.h"

namespace capture::ImageResampler {

enum class Filter {
    bilinear,  // a triangle kernel: smooth, no overshoot (thumbnails, samplers)
    bicubic,   // Catmull-Rom: sharper, for upscaling captures
};

// The visible pixels of `source` resampled to width × height (both at least 1). Large reductions
// first average whole blocks of pixels, so their cost follows the output rather than the input.
ImageBuffer resized(const Image& source, int width, int height, Filter filter);

// Adds `intensity` × (pixel − Gaussian blur of standard deviation `radius`); edge pixels repeat
// beyond the border so the edges do not darken. Colours stay within their alpha.
void unsharpMask(ImageBuffer& buffer, double radius, double intensity);

}  // namespace capture::ImageResampler
