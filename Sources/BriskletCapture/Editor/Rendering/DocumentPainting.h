#pragma once
// The painting primitives that the renderer and the annotation drawing share: the colour of the
// document's colours in Qt, the device pixels a point covers under a painter, and a picture drawn
// upright into a y-up document rectangle. Below both, so that neither reaches into the other.
// Reentrant.

#include <QColor>
#include <QPainter>

#include "CaptureCore/Editor/Annotations/RGBA.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::DocumentPainting {

// Device pixels per document point of the painter's current transform (a high-density device's
// own ratio included, as the combined transform has it), never below 0.01.
double deviceScale(const QPainter& painter);
// Draws `picture` upright into `rect` of a y-up document space.
void drawPicture(QPainter& painter, const Image& picture, const Rect& rect);
QColor qColor(const RGBA& c);

}  // namespace capture::DocumentPainting
