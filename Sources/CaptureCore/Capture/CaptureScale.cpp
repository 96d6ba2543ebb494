#include "CaptureCore/Capture/CaptureScale.h"

#include <algorithm>
#include <cmath>

namespace capture::CaptureScale {

namespace {
bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }
}  // namespace

double outputScale(std::optional<double> pointPixelScale, std::optional<Size> displayPixelSize,
                   std::optional<Size> frameSize, std::optional<double> backingScaleFactor) {
    if (pointPixelScale && positiveFinite(*pointPixelScale)) return std::max(*pointPixelScale, 1.0);
    if (displayPixelSize && frameSize && frameSize->width > 0 && frameSize->height > 0) {
        double s = std::max(displayPixelSize->width / frameSize->width,
                            displayPixelSize->height / frameSize->height);
        if (positiveFinite(s)) return std::max(s, 1.0);
    }
    if (backingScaleFactor && positiveFinite(*backingScaleFactor)) return std::max(*backingScaleFactor, 1.0);
    return 2.0;
}

std::optional<double> measuredScale(Size imageSize, Size frameSize) {
    if (!(frameSize.width > 0) || !(frameSize.height > 0)) return std::nullopt;
    double s = std::max(imageSize.width / frameSize.width, imageSize.height / frameSize.height);
    if (!positiveFinite(s)) return std::nullopt;
    return s;
}

bool needsRescale(Size imageSize, Size frameSize, double expectedScale) {
    return std::fabs(imageSize.width - frameSize.width * expectedScale) > 1 ||
           std::fabs(imageSize.height - frameSize.height * expectedScale) > 1;
}

Rect alignedOutward(double left, double top, double right, double bottom) {
    constexpr double tolerance = 0.000001;
    double x = std::floor(left + tolerance);
    double y = std::floor(top + tolerance);
    double w = std::max(0.0, std::ceil(right - tolerance) - x);
    double h = std::max(0.0, std::ceil(bottom - tolerance) - y);
    return Rect(x, y, w, h);
}

std::optional<Rect> pixelCropRect(const Rect& region, const Rect& displayFrame, Size imageSize) {
    Rect r = region.standardized();
    Rect d = displayFrame.standardized();
    if (d.isNull() || !(d.width() > 0) || !(d.height() > 0)) return std::nullopt;
    if (imageSize.width < 1 || imageSize.height < 1) return std::nullopt;
    Rect i = r.intersection(d);
    if (i.isNull() || !(i.width() > 0) || !(i.height() > 0)) return std::nullopt;
    double sx = imageSize.width / d.width();
    double sy = imageSize.height / d.height();
    Rect aligned = alignedOutward((i.minX() - d.minX()) * sx, (d.maxY() - i.maxY()) * sy,
                                  (i.maxX() - d.minX()) * sx, (d.maxY() - i.minY()) * sy);
    Rect clipped =
        aligned.intersection(Rect(0, 0, std::floor(imageSize.width), std::floor(imageSize.height)));
    if (clipped.isNull() || clipped.width() < 1 || clipped.height() < 1) return std::nullopt;
    return clipped;
}

}  // namespace capture::CaptureScale
