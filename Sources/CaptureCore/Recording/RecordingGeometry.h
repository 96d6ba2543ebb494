#pragma once
// Every rectangle question of a recording, shared by the engine and its controls: which display an
// area is recorded from and which exact pixels that means, whether a remembered region can still
// be shown, where a panel goes beside the area and how it stays on a screen, where the border is
// stroked, and how screen points map into the recorded frame.
//
// Rectangles are global screen rectangles in points (origin bottom-left of the primary display,
// y up) unless a field says otherwise. Thread: any (no state).

#include <optional>
#include <span>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"

namespace capture {

struct RecordingSourceArea {
    size_t displayIndex = 0;  // into the display list handed in
    Rect sourceRect;          // relative to the display's top-left corner, y down: what the stream crops
    Rect globalRect;          // the part actually recorded, after clipping and pixel rounding (y up)
    Size pixelSize;           // whole, even, at least 2 on each side
    friend bool operator==(const RecordingSourceArea&, const RecordingSourceArea&) = default;
};

namespace RecordingGeometry {

inline constexpr double minimumSize = 50;  // points: the smallest usable side of an area

// The part of `area` recorded from the one display it overlaps most, grown outwards to whole
// pixels with even sides; none when the lists differ in length, the area misses every display or
// fewer than 2 pixels remain.
std::optional<RecordingSourceArea> sourceArea(const Rect& area, const std::vector<Rect>& displays,
                                              const std::vector<double>& scales);
// Whether the screens cover `rect` but for a sliver along their edges (half its width plus half
// its height, in square points); never for a side below 50 points.
bool isVisible(const Rect& rect, const std::vector<Rect>& screens);
// The null rectangle for no rectangles.
Rect unionOf(const std::vector<Rect>& rects);
// Below the area, else above it, else inside it near its lower edge; 10 points inside `visible`.
Point toolbarOrigin(Size size, const Rect& area, const Rect& visible);
// Keeps a panel `margin` inside the screen it overlaps most, or the nearest screen.
Point clampOrigin(Point origin, Size size, const std::vector<Rect>& screens, double margin);
// The rectangle whose stroke of `width` lies wholly outside the area.
Rect outsideBorderPath(const Rect& area, double width);
// Screen to frame coordinates; the frame's y grows upwards too.
Point framePoint(Point point, const Rect& area, Size frame);
Rect frameRect(const Rect& rect, const Rect& area, Size frame);
// Fractions 0…1 from the rectangle's top-left corner.
Point normalizedTopLeft(Point point, const Rect& rect);
// The index of the nearest screen (the first of equally near ones); none without screens.
std::optional<size_t> nearestScreen(Point point, const std::vector<Rect>& screens);

}  // namespace RecordingGeometry

}  // namespace capture
