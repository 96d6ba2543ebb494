#pragma once
// Where a pin window stands, in global points (y up from the bottom of the main screen): the frame
// it opens at, the frame its opening grows from and its closing shrinks into, and its size after a
// zoom when the window follows the picture.
//
//   Rect frame = PinPlacement::initial(image, source, screens, pointer);
//
// Thread: any (pure functions).

#include <optional>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::PinPlacement {

struct Screen {
    Rect frame;
    Rect visibleFrame;
};

// Used when there is no screen at all.
inline constexpr Rect fallbackVisible{0, 0, 1440, 900};
// The smallest window a zoom may shrink a pin to.
inline constexpr Size smallestZoomedWindow{240, 180};

// The visible frame a pin opens on: that of the first screen meeting `source`, else of the first
// holding `pointer`, else of the first (main) screen, else the fallback.
Rect visibleFrame(const std::optional<Rect>& source, const std::vector<Screen>& screens, Point pointer);

// The opening frame: the image's first size, its top-left corner on the source's top-left corner
// when the source meets the visible frame, else centred; then moved (and if need be shrunk) into
// the visible frame.
Rect initial(Size imagePoints, const std::optional<Rect>& source, const std::vector<Screen>& screens,
             Point pointer);

// The frame `frame` is scaled to so that it seems to come out of (or go back into) `source`:
// its size × the start scale, centred on the source's centre.
Rect towards(const Rect& source, const Rect& frame);

// True when the opening may grow out of `source`: some screen's frame meets it.
bool growsFrom(const Rect& source, const std::vector<Screen>& screens);

// The visible frame of the screen a window stands on: the one its frame overlaps most, else the
// first (main) screen, else the fallback.
Rect visibleFrameOf(const Rect& window, const std::vector<Screen>& screens);

// The window after a zoom when it follows the picture: image × zoom, at least 240 × 180, keeping
// the top-left corner. It never outgrows `visible`: a larger window is shrunk to fit it with the
// picture's proportions (the zoom is then derived from the window) and moved the least into it.
Rect zoomed(const Rect& frame, Size imagePoints, double zoom, const Rect& visible);

}  // namespace capture::PinPlacement
