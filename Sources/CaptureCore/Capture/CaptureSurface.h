#pragma once
// Turns the per-display images of a capture into the one bitmap of a region, at the highest
// density among the displays involved: displays at that density are copied pixel for pixel,
// lower-density parts are upscaled once and lightly sharpened, gaps between displays stay
// transparent. Regions and display frames are global points with y up.

#include <optional>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Image.h"

namespace capture {

// One display's captured image with the display's frame in global points.
struct CaptureSlice {
    Image image;
    Rect bounds;
    // Image pixels per point along x; callers pass displays with a positive width.
    double scale() const { return image.width() / bounds.width(); }
};

struct CaptureComposition {
    Image image;
    double scale = 1;      // output pixels per point, at least 1
    size_t primaryIndex = 0;  // the slice holding most of the region
    int displayCount = 0;  // display images drawn (1 for a direct crop)
};

namespace CaptureSurface {

// Throws CaptureFileError: invalidRegion for an empty, off-display or oversized region (more than
// 32768 pixels on a side or 128,000,000 in all), encodingFailed when nothing could be drawn.
CaptureComposition composition(const Rect& region, const std::vector<CaptureSlice>& slices,
                               bool sharpenUpscaled);
struct Composed {
    Image image;
    double scale;
};
Composed compose(const Rect& region, const std::vector<CaptureSlice>& slices);
// The first frame with the largest positive overlap with the region.
std::optional<size_t> primaryIndex(const Rect& region, const std::vector<Rect>& frames);
// `image` resampled to `pixelSize`, sharpened with an unsharp mask of radius 1 and intensity 0.3
// when asked; none when the size is empty.
std::optional<ImageBuffer> upscale(const Image& image, Size pixelSize, bool sharpen);

}  // namespace CaptureSurface
}  // namespace capture
