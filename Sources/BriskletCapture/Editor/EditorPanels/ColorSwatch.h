#pragma once
// The little colour dot of menus and pickers, and the conversions between the document's colours
// and Qt's. Thread: main (pixmaps).

#include <QColor>
#include <QPixmap>

#include "CaptureCore/Editor/RGBA.h"

namespace capture::app {

// sRGB with its alpha; components clamped to 0…1 for Qt.
QColor qcolor(const RGBA& color);
// The colour in sRGB (black when Qt cannot convert it).
RGBA rgbaFrom(const QColor& color);
// A 14 × 14 dot: the oval at (1, 1, 12, 12) filled with the colour (alpha at least 0.05) and
// outlined in black at 0.25.
QPixmap swatchPixmap(const RGBA& color, qreal devicePixelRatio = 1);

}  // namespace capture::app
