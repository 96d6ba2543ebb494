#pragma once
// The user-interface element under a point, as the capture overlays offer it: found through the
// accessibility bus, converted to global points (origin at the bottom-left of the primary display,
// y up) and kept only when it is worth capturing on its own — at least 8 points on each side, and
// covering less than 90 % of its window (an element that fills the window is its content view, and
// the window itself is captured instead). Answers are clipped to the window.
//
// rect() blocks for up to the messaging time-out, so callers run it off the main thread.

#include <cstdint>
#include <memory>
#include <optional>

#include "CaptureCore/Shared/Geometry.h"
#include "Platform/ElementLocator.h"
#include "Platform/ScreenGeometry.h"

namespace capture::app::ElementProbe {

// How long one application may take to answer.
constexpr double kMessagingTimeout = 0.25;
constexpr double kMinimumSide = 8;
constexpr double kMaximumWindowShare = 0.9;

// The bus speaks window-system pixels from the top-left of the desktop; `space` converts between
// them and global points display by display, so a display of another scale than the primary one
// is asked and answered at its own density. `within` is the rectangle of the process's window
// under the point, in global points.
std::optional<Rect> rect(int32_t pid, Point point, const platform::ScreenGeometry& space, const Rect& within);

// Where rect() asks; by default the process's AT-SPI locator. Tests put a fake here; empty restores
// the default. Safe to call from any thread.
void setLocator(std::shared_ptr<platform::ElementLocator> locator);

}  // namespace capture::app::ElementProbe
