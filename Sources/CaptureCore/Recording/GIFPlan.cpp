#include "CaptureCore/Recording/GIFPlan.h"

#include <algorithm>
#include <cmath>

namespace capture {

GIFPlan::GIFPlan(double start, double end, double speed, double fps) {
    const double s = std::isfinite(speed) && speed > 0 ? speed : 1;
    double d = (end - start) / s;
    if (!(d >= 0) || !std::isfinite(d)) d = 0;
    const double count = std::ceil(fps * d);
    // A span beyond any recording is held so the count stays a count.
    const int n = std::max(1, count > 1e7 ? 10'000'000 : int(count));
    interval = d > 0 ? d / n : 1 / fps;
    const double lastUsable = std::max(end - 0.001, start);
    times.reserve(size_t(n));
    for (int j = 0; j < n; ++j) times.push_back(std::min(start + j * interval * s, lastUsable));
}

Size GIFPlan::outputSize(Size source, double maximumWidth) {
    if (!(source.width > 0) || !(source.height > 0)) return {0, 0};
    const double scale = std::min(maximumWidth / source.width, 1.0);
    return {std::max(1.0, std::round(source.width * scale)), std::max(1.0, std::round(source.height * scale))};
}

}  // namespace capture
