// The whole-document operations of AnnotationDocument: canvas and pixel grid, crop, quarter turns
// and mirroring, layer order and lookups.
#include <algorithm>
#include <cmath>
#include <functional>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/Annotations/AnnotationGeometry.h"
#include "CaptureCore/Editor/Imaging/BackdropLayout.h"

namespace capture {

namespace {

using PointMap = std::function<Point(Point)>;

Rect mapCorners(const Rect& r, const PointMap& map) {
    const Point a = map({r.minX(), r.minY()});
    const Point b = map({r.maxX(), r.maxY()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y)};
}

void mapPoints(Annotation& a, const PointMap& map) {
    for (Point& p : a.points) p = map(p);
    if (a.control) a.control = map(*a.control);
}

Rect centred(Point c, double w, double h) { return {c.x - w / 2, c.y - h / 2, w, h}; }

}  // namespace

Rect AnnotationDocument::pixelAligned(const Rect& r) const {
    const double s = scale;
    const double x0 = std::floor(r.minX() * s + 0.001) / s;
    const double y0 = std::floor(r.minY() * s + 0.001) / s;
    const double x1 = std::ceil(r.maxX() * s - 0.001) / s;
    const double y1 = std::ceil(r.maxY() * s - 0.001) / s;
    return {x0, y0, std::max(1 / s, x1 - x0), std::max(1 / s, y1 - y0)};
}

AnnotationDocument::PixelSize AnnotationDocument::pixelSize(const Rect& r) const {
    return {std::max<int64_t>(1, std::llround(r.width() * scale)),
            std::max<int64_t>(1, std::llround(r.height() * scale))};
}

Rect AnnotationDocument::canvasRect(bool autoExpand) const {
    Rect r = crop ? *crop : imageRect();
    if (autoExpand)
        for (const Annotation& a : annotations) {
            if (a.clipped) continue;
            const Rect b = a.bounds();
            if (b.isNull() || !std::isfinite(b.width()) || !std::isfinite(b.height())) continue;
            r = r.unionWith(b);
        }
    return pixelAligned(r);
}

void AnnotationDocument::applyCrop(const std::optional<Rect>& r) {
    auto clear = [this] {
        crop.reset();
        for (Annotation& a : annotations) a.clipped = false;
    };
    if (!r || r->isNull() || r->width() < 1 || r->height() < 1) return clear();
    const Rect aligned = pixelAligned(*r);
    if (aligned == imageRect()) return clear();
    crop = aligned;
    const Rect slack = aligned.insetBy(-0.5, -0.5);
    for (Annotation& a : annotations) {
        const Rect b = a.bounds();
        a.clipped = b.isNull() ? false : !slack.contains(b);
    }
}

AnnotationDocument AnnotationDocument::rotated(bool clockwise) const {
    const double w = imageSize.width;
    const double h = imageSize.height;
    const PointMap map = clockwise ? PointMap([w](Point p) { return Point{p.y, w - p.x}; })
                                   : PointMap([h](Point p) { return Point{h - p.y, p.x}; });
    AnnotationDocument out = *this;
    out.imageSize = Size{h, w};
    if (crop) out.crop = mapCorners(*crop, map);
    for (Annotation& a : out.annotations) {
        mapPoints(a, map);
        switch (a.kind) {
            case AnnotationKind::line:
            case AnnotationKind::arrow:
            case AnnotationKind::pen:
            case AnnotationKind::highlighter:
                break;
            case AnnotationKind::rectangle:
            case AnnotationKind::filledRectangle:
            case AnnotationKind::ellipse:
            case AnnotationKind::blur:
            case AnnotationKind::spotlight:
                a.rect = centred(map(a.center()), a.rect.height(), a.rect.width());
                break;
            case AnnotationKind::text:
            case AnnotationKind::counter:
            case AnnotationKind::stamp:
            case AnnotationKind::image:
                a.rect = centred(map(a.center()), a.rect.width(), a.rect.height());
                if (a.kind != AnnotationKind::counter)
                    a.rotation = AnnotationGeometry::normalizedDegrees(a.rotation + (clockwise ? -90 : 90));
                break;
        }
    }
    if (out.backdrop.aspect) out.backdrop.aspect = out.backdrop.aspect->flipped();
    return out;
}

AnnotationDocument AnnotationDocument::flipped(bool horizontal) const {
    const double w = imageSize.width;
    const double h = imageSize.height;
    const PointMap map = horizontal ? PointMap([w](Point p) { return Point{w - p.x, p.y}; })
                                    : PointMap([h](Point p) { return Point{p.x, h - p.y}; });
    AnnotationDocument out = *this;
    if (crop) out.crop = mapCorners(*crop, map);
    for (Annotation& a : out.annotations) {
        mapPoints(a, map);
        if (isBox(a.kind)) a.rect = mapCorners(a.rect, map);
        a.rotation = isRotatable(a.kind) ? AnnotationGeometry::normalizedDegrees(-a.rotation) : 0;
    }
    return out;
}

Rect AnnotationDocument::outerRect(bool autoExpand) const {
    const Rect canvas = canvasRect(autoExpand);
    const BackdropLayout::Layout layout = BackdropLayout::layout(canvas.size, backdrop);
    return Rect(canvas.minX() - layout.content.minX(), canvas.minY() - layout.content.minY(), layout.size.width,
                layout.size.height);
}

void AnnotationDocument::arrange(const std::unordered_set<Uuid>& ids, Arrange op) {
    if (ids.empty()) return;
    auto selected = [&](const Annotation& a) { return ids.count(a.id) > 0; };
    auto& list = annotations;
    const size_t n = list.size();
    switch (op) {
        case Arrange::forward:
            if (n < 2) return;
            for (size_t i = n - 1; i-- > 0;)
                if (selected(list[i]) && !selected(list[i + 1])) std::swap(list[i], list[i + 1]);
            break;
        case Arrange::backward:
            for (size_t i = 1; i < n; ++i)
                if (selected(list[i]) && !selected(list[i - 1])) std::swap(list[i - 1], list[i]);
            break;
        case Arrange::front:
        case Arrange::back: {
            // The two groups in their own order, one after the other (std::stable_partition's
            // temporary buffer trips AddressSanitizer's new/free check with this standard library).
            std::vector<Annotation> chosen, others;
            for (Annotation& a : list) (selected(a) ? chosen : others).push_back(std::move(a));
            list.clear();
            auto& first = op == Arrange::back ? chosen : others;
            auto& second = op == Arrange::back ? others : chosen;
            for (auto* group : {&first, &second})
                for (Annotation& a : *group) list.push_back(std::move(a));
            break;
        }
    }
}

const Annotation* AnnotationDocument::hit(Point p, double tolerance) const {
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it)
        if (it->contains(p, tolerance)) return &*it;
    return nullptr;
}

std::vector<Uuid> AnnotationDocument::items(const Rect& r) const {
    std::vector<Uuid> out;
    for (const Annotation& a : annotations) {
        const Rect b = a.bounds();
        if (!b.isNull() && b.intersects(r)) out.push_back(a.id);
    }
    return out;
}

}  // namespace capture
