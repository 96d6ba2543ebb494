#pragma once
// Pure geometry shared by annotation items, the editor's canvas and the renderer, in document
// space: origin at the image's bottom-left, y up, angles in degrees counter-clockwise. Rounding is
// half away from zero throughout.

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Capture/SelectionHandle.h"
#include "CaptureCore/Editor/Annotations/AnnotationStyle.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture {

// One recognised word: its box and the index of the text line it belongs to.
struct TextWordBox {
    Rect rect;
    int64_t line = 0;

    friend bool operator==(const TextWordBox& a, const TextWordBox& b) {
        return a.rect.standardized() == b.rect.standardized() && a.line == b.line;
    }
};

struct HighlightBar {
    Point start;
    Point end;
    double width = 0;
};

inline Point center(const Rect& r) { return {r.midX(), r.midY()}; }

namespace AnnotationGeometry {

double distanceToSegment(Point p, Point a, Point b);
// Infinity for no points.
double distanceToPolyline(Point p, const std::vector<Point>& points);
Point rotate(Point p, Point around, double degrees);
// The null rectangle for no points.
Rect boundingBox(const std::vector<Point>& points);
// `b` moved onto the nearest 45° ray from `a`, keeping its distance.
Point constrain45(Point a, Point b);
// In (-180, 180].
double normalizedDegrees(double degrees);
// To 15° steps with `fifteen`, else to the quarter turns within 3°.
double snapRotation(double degrees, bool fifteen);
Point quadPoint(Point p0, Point control, Point p2, double t);
// [a, b] without a control point; count + 1 points along the curve with one (count ≥ 1).
std::vector<Point> curveSamples(Point a, const std::optional<Point>& control, Point b, int count);
std::optional<Point> defaultControl(Point from, Point to, ArrowShape shape);
// Ramer-Douglas-Peucker with an explicit stack, so long strokes never recurse deeply.
std::vector<Point> simplify(const std::vector<Point>& points, double tolerance);
// Chaikin corner cutting; passes ≥ 0.
std::vector<Point> smooth(const std::vector<Point>& points, int passes);
// The two end points when the stroke is close to a straight line (levelled when near horizontal).
std::optional<std::vector<Point>> straightened(const std::vector<Point>& points);
std::optional<HighlightBar> fitHighlight(const std::vector<Point>& points, const std::vector<TextWordBox>& words);
double median(std::vector<double> values);
Point point(SelectionHandle handle, const Rect& r);
// The box after dragging one of its handles to `p`, for a box turned by `rotation` about its centre:
// the opposite corner or side stays where it is in document space.
Rect resize(const Rect& r, double rotation, SelectionHandle handle, Point p, bool keepRatio, double minimum);

// The bounds every item resize is clamped to: large enough never to matter.
inline const Rect itemBounds{-10'000'000, -10'000'000, 20'000'000, 20'000'000};

}  // namespace AnnotationGeometry
}  // namespace capture
