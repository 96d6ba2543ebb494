#pragma once
// The editor's zoom: fixed steps, the zoom that fits the canvas into the view, and stepping. A
// zoom is screen points per document point. The allowed range runs from the smaller of the fit
// zoom and 0.25 (a canvas too large for 25 % can still be shown whole) up to 16.

#include <array>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::ZoomMath {

inline constexpr std::array<double, 12> presets{0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8, 12, 16};
inline constexpr double maximum = 16;

// 1 for an empty content; not limited to the presets or the range.
double fit(Size content, Size viewport, double margin);
double clamp(double zoom, double fit);
// The next preset up or down; a zoom within a tenth of a per cent of a preset moves past it.
double step(double zoom, bool up, double fit);

}  // namespace capture::ZoomMath
