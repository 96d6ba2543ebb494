#pragma once
// How many pixels a point has on a display, whether an image needs rescaling to its frame, and
// which pixels of a display image a region covers. Regions and frames are global points with y up;
// pixel rectangles have their origin at the image's top-left corner.

#include <optional>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::CaptureScale {

// Pixels per point, never below 1: a known point-pixel scale wins, then the display mode over the
// frame, then the backing factor, else 2.
double outputScale(std::optional<double> pointPixelScale, std::optional<Size> displayPixelSize,
                   std::optional<Size> frameSize, std::optional<double> backingScaleFactor);
// The image's density over its frame (the larger axis), not raised to 1; none for an empty frame.
std::optional<double> measuredScale(Size imageSize, Size frameSize);
// True unless the image is frame × scale within one pixel on each axis.
bool needsRescale(Size imageSize, Size frameSize, double expectedScale);
// The part of the display image that `region` covers, grown outward to whole pixels.
std::optional<Rect> pixelCropRect(const Rect& region, const Rect& displayFrame, Size imageSize);
// The whole-pixel rectangle enclosing the edges; edges within 1e-6 of a whole pixel stay put.
Rect alignedOutward(double left, double top, double right, double bottom);

}  // namespace capture::CaptureScale
