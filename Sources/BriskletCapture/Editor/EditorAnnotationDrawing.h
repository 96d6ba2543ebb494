#pragma once
// The drawing of single annotations other than blur regions, and of the watermark. This is the
// seam the renderer calls for every such item. For now it draws the plain shapes (rectangles,
// ellipses, lines, pen and highlighter strokes) in their colour, width and opacity; arrows, text,
// counters, stamps, image layers and the watermark draw nothing until their drawing is built.

#include <QPainter>

#include "CaptureCore/Editor/AnnotationDocument.h"
#include "CaptureCore/Shared/Image.h"

namespace capture::EditorAnnotationDrawing {

void drawAnnotation(QPainter& painter, const Annotation& item, const AnnotationDocument& doc, const Image& picture);
void drawWatermark(QPainter& painter, const Watermark& watermark, const Rect& canvas);

}  // namespace capture::EditorAnnotationDrawing
