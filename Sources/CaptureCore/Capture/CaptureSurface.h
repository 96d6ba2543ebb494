#pragma once
// Turns the per-display images of a capture into the one bitmap of a region, at the highest
// density among the displays involved: displays at that density are copied pixel for pixel,
// lower-density parts are upscaled once and lightly sharpened, gaps between displays stay
// transparent. Regions and display frames are global points with y up.

#include <optional>
#include <utility>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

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

// Displays that touch in device pixels may stand apart in global points when their scales differ:
// a layout whose frames keep each display's pixel origin while its size shrinks by its scale
// leaves a strip on no screen between them (800 points beside a 1600-pixel display at 2×), and the
// application's continuous layout leaves one where the desktop's arrangement cannot be kept in
// points (a ring of displays of mixed scales). A composition of regions and slices mapped through
// `closed` shows only what is on the screens.
// `frames` are the displays' global frames (points, y up), `pixels` the same displays in device
// pixels (y down), in the same order.
class ScaleGaps {
public:
    ScaleGaps(const std::vector<Rect>& frames, const std::vector<Rect>& pixels);
    Rect closed(const Rect& rect) const;
    bool empty() const { return x_.empty() && y_.empty(); }

private:
    using Gaps = std::vector<std::pair<double, double>>;  // sorted, disjoint open intervals
    static double closed(const Gaps& gaps, double v);
    Gaps x_, y_;
};

// Throws CaptureFileError: invalidRegion for an empty, off-display or oversized region (more than
// 32768 pixels on a side or 128,000,000 in all), encodingFailed when nothing could be drawn.
CaptureComposition composition(const Rect& region, const std::vector<CaptureSlice>& slices,
                               bool sharpenUpscaled);
// The same with the region and every slice's bounds mapped through `gaps` first.
CaptureComposition composition(const Rect& region, std::vector<CaptureSlice> slices, bool sharpenUpscaled,
                               const ScaleGaps& gaps);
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
