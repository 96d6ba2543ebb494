#pragma once
// Pure geometry of a selection rectangle: which handle is under the pointer, how a rectangle follows
// a drag, a handle, an arrow key or a held Space bar, how it stays inside bounds and a ratio, and
// where the size label and the toolbar go. Shared by the screen selection, the recording overlay,
// pinned windows and the editor's crop. Global points, y up: a rectangle's top edge is its max y.
// Rectangles with a negative size behave like their standardised form.

#include <cstddef>
#include <optional>
#include <span>

#include "CaptureCore/Capture/SelectionHandle.h"
#include "CaptureCore/Capture/SelectionRatio.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::SelectionGeometry {

// Tolerance around a selection's edges within which a press grabs a handle.
inline constexpr double handleHitSize = 10;
// Smallest width and height that resizing and nudge-resizing leave.
inline constexpr double minimumAdjustSize = 50;
// A dragged rectangle must be wider and taller than this to be confirmed.
inline constexpr double minimumDragSize = 5;
// A press turns into a drag once the pointer has moved this far (straight-line distance).
inline constexpr double clickSlop = 4;

// What the callers pass to the placement functions below. The functions take them as arguments;
// they are kept here so the selection, the overlay and the recording overlay agree.
inline constexpr double sizeLabelGap = 12;
inline constexpr double magnifierGap = 20;
inline constexpr double toolbarGap = 10;
inline constexpr double toolbarInset = 10;
inline constexpr double toolbarMargin = 8;

enum class Arrow { left, right, up, down };

// The rectangle spanned by two points.
Rect normalized(Point a, Point b);

// Wider and taller than minimumDragSize (both strict).
bool isConfirmable(const Rect& r);

// The rectangle of a drag from `anchor` to `pointer`. A ratio holds it to width:height; without
// one, `square` holds it to 1:1. With `fromCenter` the anchor is the centre, otherwise a corner.
Rect dragRect(Point anchor, Point pointer, const SelectionRatio& ratio, bool square, bool fromCenter);

// The handle of `rect` that a press at `p` grabs, or nothing inside, away from the edges, or
// beyond the tolerance. Corners win over edges, left over right, top over bottom.
std::optional<SelectionHandle> handle(Point p, const Rect& rect, double tolerance = handleHitSize);

// `original` (the rectangle when the drag began) after dragging `handle` to `pointer`. A moving
// edge stops `minimum` short of the opposite one, so the rectangle never turns inside out; with a
// ratio the edges opposite the handle stay put (edge handles keep the centre across). The result
// is clamped to `bounds`, which may break the ratio right at the bounds.
Rect resize(const Rect& original, SelectionHandle handle, Point pointer, const SelectionRatio& ratio,
            double minimum, const Rect& bounds);

// Moves `r` the least distance that puts it inside `bounds`, shrinking it to their size when it is
// larger. Null or empty bounds leave it unchanged.
Rect clamp(const Rect& r, const Rect& bounds);

// One arrow-key step (10 with `large`, else 1). With `resize` the top-left corner stays and the
// size changes: right widens, left narrows, up makes it taller, down shorter, never below
// `minimum`.
Rect nudge(const Rect& r, Arrow arrow, bool large, bool resize, double minimum, const Rect& bounds);

// A rectangle of `size` centred on `center`, clamped like clamp().
Rect fixed(Size size, Point center, const Rect& within);

// The rectangle Space held down moves: `original` offset by how far the pointer went since.
Rect spaceMove(const Rect& original, Point pressedAt, Point pointer);

// Index of the rectangle sharing the largest positive area with `r`; the earliest wins a tie.
// Touching edges do not count.
std::optional<size_t> largestOverlap(const Rect& r, std::span<const Rect> rects);

// Origin of a label of `size` beside the pointer: right of and below it, flipped left or above
// where the screen ends, then kept on the screen.
Point labelOrigin(Size size, Point pointer, const Rect& screen, double gap);

// Origin of the selection toolbar: centred under the selection, else above it, else inside near
// its bottom edge; kept `margin` inside the visible frame.
Point toolbarOrigin(Size size, const Rect& selection, const Rect& visible, double gap, double inset,
                    double margin);

}  // namespace capture::SelectionGeometry
