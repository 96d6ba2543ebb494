#include "CaptureCore/QuickAccess/PinGeometry.h"

#include <algorithm>
#include <cmath>

namespace capture::PinGeometry {

namespace {
constexpr Size kSmallest{240, 180};
}

Size initialSize(Size imagePoints, Size visible) {
    const double w = imagePoints.width, h = imagePoints.height;
    if (!(w > 0) || !(h > 0)) return kSmallest;
    const double s = std::min({std::min(0.8 * visible.width, 1440.0) / w, 1.0, std::min(0.8 * visible.height, 920.0) / h});
    // std::round rounds halves away from zero.
    return {std::max(std::round(w * s), kSmallest.width), std::max(std::round(h * s), kSmallest.height)};
}

double clampZoom(double zoom) { return std::clamp(zoom, zoomPresets.front(), zoomPresets.back()); }

std::optional<double> opacity(int digit) {
    if (digit == 0) return 1.0;
    if (digit >= 1 && digit <= 9) return digit / 10.0;
    return std::nullopt;
}

double startScale(const Rect& from, const Rect& to) {
    if (!(to.size.width > 0) || !(to.size.height > 0)) return 1;
    const double s = std::min(from.size.width / to.size.width, from.size.height / to.size.height);
    return std::clamp(s, 0.08, 1.25);
}

}  // namespace capture::PinGeometry
