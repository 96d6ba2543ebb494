#pragma once
// How one annotation (every kind but blur regions, which the renderer draws) and the watermark
// become pixels, and the text metrics the editor sizes text items and stamps with. Everything is
// drawn in document space (points, y up) through the painter's transform; sizes that must look the
// same on the canvas and in a flattened image (shadows, outlines) follow the painter's device scale.
//
// Text is laid out with QTextLayout in the Korean-capable Noto CJK families, colour emoji from the
// Noto colour emoji font; metrics come from a fixed 72-dpi reference so that a point is a pixel and
// the same text measures the same at every zoom. Symbol stamps are the bundled SVGs named after
// their symbols (":/symbols/<name>.svg"), tinted; a name with no picture draws nothing.
//
// Stateless but for the symbol picture cache (under its own lock): every function may run on any
// thread, each painter on one.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/StampChoice.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::EditorAnnotationDrawing {

// One annotation, in its colours, with its rotation where its kind turns.
void drawAnnotation(QPainter& painter, const Annotation& item, const AnnotationDocument& doc,
                    const Image& picture);
// The watermark over `canvas` (the caller clips to it).
void drawWatermark(QPainter& painter, const Watermark& watermark, const Rect& canvas);

// The style's font at `size` (its font size when none is given): bold or regular, in the family
// of its design; a design that has no installed family keeps the system family.
QFont font(const AnnotationStyle& style, std::optional<double> size = std::nullopt);

// The stroke of a pen or highlighter: quadratic segments through the midpoints; one point is a
// 0.01-long line that round caps show as a dot.
QPainterPath smoothPath(const std::vector<Point>& points);

// An arrow from `from` to the tip `to`, curved through `control` when there is one.
void drawArrow(QPainter& painter, Point from, Point to, const std::optional<Point>& control,
               const AnnotationStyle& style);

void drawText(QPainter& painter, const Annotation& item);
// The box a text item needs for `text` in `style`: the laid-out size plus the box's insets.
Size measure(const std::string& text, const AnnotationStyle& style);

// One line of text centred on `at`: half its width to the left, its ink height centred.
void drawCentered(QPainter& painter, const QString& text, const QFont& font, const QColor& color, Point at);

void drawCounter(QPainter& painter, const Annotation& item);
void drawStamp(QPainter& painter, const Annotation& item);

// The symbol's bundled picture tinted in `color` (alpha 1), about `side` device pixels (rounded,
// 16 … 1024); null for a name without a picture. Cached by name, colour and side.
QImage symbolImage(const std::string& name, const RGBA& color, double side);
// Whether a symbol of that name has a bundled picture.
bool hasSymbol(const std::string& name);

// The size a new stamp of that choice gets at height `height`.
Size stampSize(const StampChoice& choice, double height);

}  // namespace capture::EditorAnnotationDrawing
