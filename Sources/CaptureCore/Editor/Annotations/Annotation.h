#pragma once
// One markup item of an annotation document, with its geometry: the rotation frame, drawn bounds,
// hit-testing, moving and resizing, and the handles the editor shows and drags. Everything is in
// document space (y up, degrees counter-clockwise about the centre of `rect`). Geometry is computed,
// never stored.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CaptureCore/Capture/SelectionHandle.h"
#include "CaptureCore/Editor/Annotations/AnnotationKind.h"
#include "CaptureCore/Editor/Annotations/AnnotationStyle.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture {

// A grip by which an item is dragged. Two resize handles are equal when their box handles are.
struct AnnotationHandle {
    enum class Kind { resize, start, end, control, tail, tip, rotate };
    Kind kind = Kind::resize;
    SelectionHandle box = SelectionHandle::topLeft;  // only for resize

    static constexpr AnnotationHandle resize(SelectionHandle h) { return {Kind::resize, h}; }
    static constexpr AnnotationHandle of(Kind k) { return {k, SelectionHandle::topLeft}; }

    friend constexpr bool operator==(const AnnotationHandle& a, const AnnotationHandle& b) {
        return a.kind == b.kind && (a.kind != Kind::resize || a.box == b.box);
    }
};

struct Annotation {
    Uuid id = Uuid::random();
    AnnotationKind kind = AnnotationKind::rectangle;
    Rect rect;  // box kinds
    std::vector<Point> points;  // line kinds; a bubble's tail tip or a counter's pointer tip
    std::optional<Point> control;  // a curved arrow's control point
    double rotation = 0;
    AnnotationStyle style;
    std::string text;
    int64_t number = 0;
    std::optional<StampKind> stampKind;
    std::optional<std::string> asset;
    bool clipped = false;

    Annotation() = default;
    // A fresh item with its kind's default style unless one is given.
    Annotation(Uuid id, AnnotationKind kind, Rect rect, std::vector<Point> points = {},
               std::optional<Point> control = std::nullopt, double rotation = 0,
               std::optional<AnnotationStyle> style = std::nullopt, std::string text = {}, int64_t number = 0,
               std::optional<StampKind> stampKind = std::nullopt, std::optional<std::string> asset = std::nullopt,
               bool clipped = false);

    Point center() const { return {rect.midX(), rect.midY()}; }
    // The rotation that applies: 0 for kinds that do not turn.
    double turn() const { return isRotatable(kind) ? rotation : 0; }
    Point toLocal(Point p) const;
    Point toWorld(Point p) const;
    // Bottom-left, bottom-right, top-right, top-left of the unrotated box, turned into document space.
    std::vector<Point> corners() const;
    double strokeOutset() const;
    // What is drawn, grown by the stroke outset; the null rectangle when nothing is.
    Rect bounds() const;
    bool contains(Point p, double tolerance) const;
    Annotation moved(double dx, double dy) const;
    Annotation resized(Size keepingTopLeft) const;
    std::vector<std::pair<AnnotationHandle, Point>> handles(double rotateDistance) const;
    // The item as it is when `handle`, grabbed on this item, is at `p`. Depends only on the item at
    // the start of the drag and the current pointer, so the canvas applies it to the starting item.
    Annotation dragging(AnnotationHandle handle, Point p, bool shift) const;

    // Every field, the id included; rectangles compare by the area they cover.
    friend bool operator==(const Annotation& a, const Annotation& b);
};

// Writes every key except absent "control", "stampKind" and "asset". Reading needs an object
// with a known "kind" ("unknown kind <raw>" otherwise); every other key is read leniently.
void to_json(Json& j, const Annotation& item);
void from_json(const Json& j, Annotation& item);

// Geometry as annotation documents store it, read leniently: points and sizes are arrays of two
// numbers, rectangles [[x, y], [w, h]]; extra trailing elements are ignored.
namespace annotationCoding {
std::optional<Point> point(const Json& j);
std::optional<Size> size(const Json& j);
std::optional<Rect> rect(const Json& j);
std::optional<std::vector<Point>> points(const Json& j);
// The value at `key`, or nothing when it is missing, null or unreadable.
template <class T, class Read>
std::optional<T> lenientKey(const Json& obj, std::string_view key, Read read) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    return read(*it);
}
}  // namespace annotationCoding

}  // namespace capture
