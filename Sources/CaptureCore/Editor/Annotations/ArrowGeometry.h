#pragma once
// The shapes an arrow is drawn from, in document space: the body polyline that stops short of the
// heads, the head triangles, and the widening polygon of a tapered body. The drawing code only
// strokes and fills what this gives, so the proportions (head length and width, where the body
// ends, which styles get a second head) are the same wherever an arrow is drawn. Thread: any.
//
//   auto shape = ArrowGeometry::make(a, b, control, style);
//   if (shape) fill(shape->head); ...

#include <optional>
#include <vector>

#include "CaptureCore/Editor/Annotations/AnnotationStyle.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::ArrowGeometry {

struct Shape {
    double width = 1;       // the body's line width, at least 1
    double headLength = 0;  // from the tip back to the base of a head
    double headHalfWidth = 0;
    std::vector<Point> body;                 // the stroked polyline, ending 0.7 head lengths before each head
    std::vector<Point> head;                 // tip first, then the two base corners
    std::optional<std::vector<Point>> tail;  // the second head, at the start: basic arrows only
    // Tapered arrows: the closed outline of the widening body (left side, then right side back).
    std::vector<Point> taperedBody;
    double outline = 0;  // outlined arrows: the white border around body and head
};

// Nothing for an arrow of 0.5 point or less, or one whose ends are not finite.
std::optional<Shape> make(Point from, Point to, const std::optional<Point>& control,
                          const AnnotationStyle& style);

// The dash pattern of a dashed rectangle or ellipse outline, and of a dashed line, in points.
struct Dashes {
    double dash = 0;
    double gap = 0;
};
Dashes shapeDashes(double width);
Dashes lineDashes(double width);

}  // namespace capture::ArrowGeometry
