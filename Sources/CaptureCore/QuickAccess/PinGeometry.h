#pragma once
// Sizes and zoom steps of a pinned screenshot window, in points.
//
//   Size first = PinGeometry::initialSize(image.pointSize(), screen.visibleFrame.size);

#include <array>
#include <optional>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::PinGeometry {

inline constexpr std::array<double, 9> zoomPresets{0.4, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 4.0, 8.0};

// The image shrunk (never grown) into 80 % of the visible frame and at most 1440 × 920, each side
// then raised to at least 240 × 180; an image without area gets 240 × 180.
Size initialSize(Size imagePoints, Size visible);
double clampZoom(double zoom);
// 0 → 1.0, 1 … 9 → a tenth each; other numbers have no opacity.
std::optional<double> opacity(int digit);
// The scale the opening animation starts at, so the window seems to grow out of the capture.
double startScale(const Rect& from, const Rect& to);

}  // namespace capture::PinGeometry
