#pragma once
// The two diagonal resize cursors of selections and resizable panels: a black double arrow
// with a white halo, 20 × 20 with the hot spot in the middle. Created once, on first use.

#include <QCursor>
#include <QImage>

namespace capture::app::ResizeCursors {

// Upper-left to lower-right.
const QCursor& resizeNWSE();
// Lower-left to upper-right.
const QCursor& resizeNESW();

// The cursor's image for an arrow turned by `angleDegrees` counter-clockwise from horizontal
// (−45 gives NWSE, +45 NESW), at `scale` device pixels per point.
QImage diagonalResizeCursorImage(double angleDegrees, qreal scale = 1);

}  // namespace capture::app::ResizeCursors
