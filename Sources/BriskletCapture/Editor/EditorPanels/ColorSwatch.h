#pragma once
// The little colour dot of menus and pickers, and the way back from Qt's colours to the document's
// (the way there is EditorRenderer::qColor). Thread: main (pixmaps).

#include <QColor>
#include <QPixmap>

#include "CaptureCore/Editor/Annotations/RGBA.h"

namespace capture::app {

// The colour in sRGB (black when Qt cannot convert it).
RGBA rgbaFrom(const QColor& color);
// A 14 × 14 dot: the oval at (1, 1, 12, 12) filled with the colour (alpha at least 0.05) and
// outlined in black at 0.25.
QPixmap swatchPixmap(const RGBA& color, qreal devicePixelRatio = 1);

}  // namespace capture::app
