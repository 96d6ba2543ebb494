#include "CaptureCore/Editor/ZoomMath.h"

#include <algorithm>

namespace capture::ZoomMath {

namespace {
double lowerLimit(double fit) { return std::min(fit, 0.25); }
}  // namespace

double fit(Size content, Size viewport, double margin) {
    if (!(content.width > 0) || !(content.height > 0)) return 1;
    const double w = std::max(viewport.width - 2 * margin, 1.0);
    const double h = std::max(viewport.height - 2 * margin, 1.0);
    return std::min(w / content.width, h / content.height);
}

double clamp(double zoom, double fit) { return std::min(std::max(zoom, lowerLimit(fit)), maximum); }

double step(double zoom, bool up, double fit) {
    double next;
    if (up) {
        const auto it = std::find_if(presets.begin(), presets.end(), [&](double p) { return p > zoom * 1.001; });
        next = it == presets.end() ? maximum : *it;
    } else {
        const auto it = std::find_if(presets.rbegin(), presets.rend(), [&](double p) { return p < zoom * 0.999; });
        next = it == presets.rend() ? lowerLimit(fit) : *it;
    }
    return clamp(next, fit);
}

}  // namespace capture::ZoomMath
