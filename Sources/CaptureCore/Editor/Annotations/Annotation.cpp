#include "CaptureCore/Editor/Annotations/Annotation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "CaptureCore/Capture/SelectionGeometry.h"
#include "CaptureCore/Editor/Annotations/AnnotationGeometry.h"

namespace capture {

namespace geo = AnnotationGeometry;

namespace annotationCoding {

namespace {
std::optional<std::pair<double, double>> pair(const Json& j) {
    if (!j.is_array() || j.size() < 2 || !j[0].is_number() || !j[1].is_number()) return std::nullopt;
    return std::pair{j[0].get<double>(), j[1].get<double>()};
}
}  // namespace

std::optional<Point> point(const Json& j) {
    auto v = pair(j);
    if (!v) return std::nullopt;
    return Point{v->first, v->second};
}

std::optional<Size> size(const Json& j) {
    auto v = pair(j);
    if (!v) return std::nullopt;
    return Size{v->first, v->second};
}

std::optional<Rect> rect(const Json& j) {
    if (!j.is_array() || j.size() < 2) return std::nullopt;
    auto o = point(j[0]);
    auto s = size(j[1]);
    if (!o || !s) return std::nullopt;
    return Rect(*o, *s);
}

std::optional<std::vector<Point>> points(const Json& j) {
    if (!j.is_array()) return std::nullopt;
    std::vector<Point> out;
    out.reserve(j.size());
    for (const Json& e : j) {
        auto p = point(e);
        if (!p) return std::nullopt;  // a list reads whole or not at all
        out.push_back(*p);
    }
    return out;
}

}  // namespace annotationCoding

Annotation::Annotation(Uuid id, AnnotationKind kind, Rect rect, std::vector<Point> points, std::optional<Point> control,
                       double rotation, std::optional<AnnotationStyle> style, std::string text, int64_t number,
                       std::optional<StampKind> stampKind, std::optional<std::string> asset, bool clipped)
    : id(id),
      kind(kind),
      rect(rect),
      points(std::move(points)),
      control(control),
      rotation(rotation),
      style(style ? *style : AnnotationStyle::defaults(kind)),
      text(std::move(text)),
      number(number),
      stampKind(stampKind),
      asset(std::move(asset)),
      clipped(clipped) {}

bool operator==(const Annotation& a, const Annotation& b) {
    return a.id == b.id && a.kind == b.kind && a.rect.standardized() == b.rect.standardized() &&
           a.points == b.points && a.control == b.control && a.rotation == b.rotation && a.style == b.style &&
           a.text == b.text && a.number == b.number && a.stampKind == b.stampKind && a.asset == b.asset &&
           a.clipped == b.clipped;
}

Point Annotation::toLocal(Point p) const { return geo::rotate(p, center(), -turn()); }
Point Annotation::toWorld(Point p) const { return geo::rotate(p, center(), turn()); }

std::vector<Point> Annotation::corners() const {
    return {toWorld({rect.minX(), rect.minY()}), toWorld({rect.maxX(), rect.minY()}),
            toWorld({rect.maxX(), rect.maxY()}), toWorld({rect.minX(), rect.maxY()})};
}

double Annotation::strokeOutset() const {
    const double w = style.width;
    switch (kind) {
        case AnnotationKind::rectangle:
        case AnnotationKind::ellipse:
        case AnnotationKind::highlighter:
            return w / 2;
        case AnnotationKind::filledRectangle:
            return style.fill ? w / 2 : 0;
        case AnnotationKind::line:
        case AnnotationKind::pen:
            return w / 2 + 1;
        case AnnotationKind::arrow:
            return std::max(9.0, 2.5 * w);
        case AnnotationKind::text:
            return style.textStyle == TextBoxStyle::plain ? 1 : 2;
        case AnnotationKind::counter:
            return w + 2;
        case AnnotationKind::spotlight:
            return style.border ? w : 0;
        case AnnotationKind::stamp:
            return style.sticker ? 6 : 1;
        case AnnotationKind::blur:
        case AnnotationKind::image:
            return 0;
    }
    return 0;
}

namespace {
bool isBubble(const Annotation& a) {
    return a.kind == AnnotationKind::text && a.style.textStyle == TextBoxStyle::bubble;
}

bool insideEllipse(Point p, const Rect& r) {
    if (r.isNull() || !(r.width() > 0) || !(r.height() > 0)) return false;
    const double nx = (p.x - r.midX()) / (r.width() / 2);
    const double ny = (p.y - r.midY()) / (r.height() / 2);
    return nx * nx + ny * ny <= 1;
}

// Whether `p` lies within `reach` of the polyline. Strokes carry thousands of points and are tested
// on every pointer move, so a point outside the stroke's grown box is refused after one cheap pass,
// and the walk stops at the first segment in reach.
bool withinReach(Point p, const std::vector<Point>& points, double reach) {
    if (points.empty() || !(reach >= 0)) return false;
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const Point& q : points) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    if (p.x < minX - reach || p.x > maxX + reach || p.y < minY - reach || p.y > maxY + reach) return false;
    if (points.size() == 1) return std::hypot(p.x - points[0].x, p.y - points[0].y) <= reach;
    const double limit = reach * reach;
    for (size_t i = 1; i < points.size(); ++i) {
        const Point a = points[i - 1];
        const Point b = points[i];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double l = dx * dx + dy * dy;
        double ex = p.x - a.x, ey = p.y - a.y;
        if (l > 0) {
            const double t = std::clamp((ex * dx + ey * dy) / l, 0.0, 1.0);
            ex -= t * dx;
            ey -= t * dy;
        }
        if (ex * ex + ey * ey <= limit) return true;
    }
    return false;
}

// The curve of a curved arrow, or its two end points.
std::vector<Point> arrowPath(const Annotation& a, int steps) {
    return geo::curveSamples(a.points[0], a.control, a.points[1], steps);
}
}  // namespace

Rect Annotation::bounds() const {
    Rect box;
    switch (kind) {
        case AnnotationKind::pen:
        case AnnotationKind::highlighter:
        case AnnotationKind::line:
            box = geo::boundingBox(points);
            break;
        case AnnotationKind::arrow:
            box = points.size() < 2 ? geo::boundingBox(points) : geo::boundingBox(arrowPath(*this, 16));
            break;
        default:
            box = geo::boundingBox(corners());
            if ((kind == AnnotationKind::counter || isBubble(*this)) && !points.empty())
                box = box.unionWith(Rect(points[0], Size{}));
            break;
    }
    if (box.isNull()) return box;
    const double o = strokeOutset();
    return Rect(box.minX() - o, box.minY() - o, box.width() + 2 * o, box.height() + 2 * o);
}

bool Annotation::contains(Point p, double t) const {
    const double w = style.width;
    const double reach = w / 2 + t;
    auto grown = [](const Rect& r, double by) {
        return Rect(r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by);
    };
    switch (kind) {
        case AnnotationKind::rectangle:
        case AnnotationKind::ellipse: {
            const Point q = toLocal(p);
            const Rect outer = grown(rect.standardized(), reach);
            const bool visibleFill = style.fill && style.fill->a > 0.01;
            if (visibleFill) return outer.contains(q);
            const Rect inner = rect.insetBy(reach, reach);
            if (kind == AnnotationKind::rectangle) return outer.contains(q) && !inner.contains(q);
            return insideEllipse(q, outer) && !insideEllipse(q, inner);
        }
        case AnnotationKind::line:
            return points.size() >= 2 && geo::distanceToSegment(p, points[0], points[1]) <= reach;
        case AnnotationKind::arrow:
            return points.size() >= 2 && withinReach(p, arrowPath(*this, 24), w + reach);
        case AnnotationKind::pen:
        case AnnotationKind::highlighter:
            return withinReach(p, points, reach);
        case AnnotationKind::counter: {
            const Point c = center();
            if (std::hypot(p.x - c.x, p.y - c.y) <= t + rect.width() / 2) return true;
            return !points.empty() && geo::distanceToSegment(p, c, points[0]) <= reach + 2;
        }
        case AnnotationKind::filledRectangle:
        case AnnotationKind::text:
        case AnnotationKind::blur:
        case AnnotationKind::spotlight:
        case AnnotationKind::stamp:
        case AnnotationKind::image:
            if (grown(rect.standardized(), t).contains(toLocal(p))) return true;
            return isBubble(*this) && !points.empty() && geo::distanceToSegment(p, center(), points[0]) <= t + 4;
    }
    return false;
}

Annotation Annotation::moved(double dx, double dy) const {
    Annotation a = *this;
    a.rect = rect.offsetBy(dx, dy);
    if (!isBubble(*this))
        for (Point& p : a.points) p = {p.x + dx, p.y + dy};
    if (a.control) a.control = Point{a.control->x + dx, a.control->y + dy};
    a.clipped = false;
    return a;
}

Annotation Annotation::resized(Size size) const {
    const Point anchor = toWorld({rect.minX(), rect.maxY()});
    Point v{-size.width / 2, size.height / 2};
    if (isRotatable(kind) && rotation != 0) v = geo::rotate(v, Point{}, rotation);
    Annotation a = *this;
    const Point c{anchor.x - v.x, anchor.y - v.y};
    a.rect = Rect(c.x - size.width / 2, c.y - size.height / 2, size.width, size.height);
    return a;
}

std::vector<std::pair<AnnotationHandle, Point>> Annotation::handles(double d) const {
    using H = AnnotationHandle;
    std::vector<std::pair<H, Point>> out;
    switch (kind) {
        case AnnotationKind::line:
        case AnnotationKind::arrow:
            if (points.size() >= 2) {
                out.emplace_back(H::of(H::Kind::start), points[0]);
                out.emplace_back(H::of(H::Kind::end), points[1]);
                if (kind == AnnotationKind::arrow && control) out.emplace_back(H::of(H::Kind::control), *control);
            }
            return out;
        case AnnotationKind::pen:
        case AnnotationKind::highlighter: {
            const Rect b = geo::boundingBox(points);
            if (!b.isNull() && (b.width() > 2 || b.height() > 2))
                for (SelectionHandle h : allSelectionHandles) out.emplace_back(H::resize(h), geo::point(h, b));
            return out;
        }
        case AnnotationKind::counter:
            if (!points.empty()) out.emplace_back(H::of(H::Kind::tip), points[0]);
            return out;
        case AnnotationKind::text:
        case AnnotationKind::stamp:
            for (SelectionHandle h : {SelectionHandle::topLeft, SelectionHandle::topRight, SelectionHandle::bottomRight,
                                      SelectionHandle::bottomLeft})
                out.emplace_back(H::resize(h), toWorld(geo::point(h, rect)));
            break;
        default:
            for (SelectionHandle h : allSelectionHandles) out.emplace_back(H::resize(h), toWorld(geo::point(h, rect)));
            break;
    }
    if (isRotatable(kind)) out.emplace_back(H::of(H::Kind::rotate), toWorld({rect.midX(), rect.maxY() + d}));
    if (isBubble(*this) && !points.empty()) out.emplace_back(H::of(H::Kind::tail), points[0]);
    return out;
}

Annotation Annotation::dragging(AnnotationHandle handle, Point p, bool shift) const {
    using K = AnnotationHandle::Kind;
    Annotation a = *this;
    a.clipped = false;
    switch (handle.kind) {
        case K::start:
        case K::end: {
            if (a.points.size() < 2) break;
            const size_t moving = handle.kind == K::start ? 0 : 1;
            const Point anchor = a.points[1 - moving];
            a.points[moving] = shift ? geo::constrain45(anchor, p) : p;
            break;
        }
        case K::control:
            a.control = p;
            break;
        case K::tail:
            a.points = {p};
            break;
        case K::tip: {
            const Point c = center();
            if (std::hypot(p.x - c.x, p.y - c.y) <= rect.width() / 2)
                a.points.clear();
            else
                a.points = {shift ? geo::constrain45(c, p) : p};
            break;
        }
        case K::rotate: {
            const Point c = center();
            const double angle = std::atan2(p.y - c.y, p.x - c.x) * 180 / std::numbers::pi;
            a.rotation = geo::snapRotation(angle - 90, shift);
            break;
        }
        case K::resize:
            if (kind == AnnotationKind::pen || kind == AnnotationKind::highlighter) {
                const Rect b = geo::boundingBox(points);
                if (b.isNull()) break;
                const SelectionRatio ratio =
                    shift && b.height() > 0 ? SelectionRatio(b.width(), b.height()) : SelectionRatio::free;
                const Rect nb = SelectionGeometry::resize(b, handle.box, p, ratio, 2, geo::itemBounds);
                for (Point& q : a.points) {
                    q.x = b.width() > 0 ? nb.minX() + (q.x - b.minX()) / b.width() * nb.width() : q.x + (nb.minX() - b.minX());
                    q.y = b.height() > 0 ? nb.minY() + (q.y - b.minY()) / b.height() * nb.height()
                                         : q.y + (nb.minY() - b.minY());
                }
            } else {
                bool keepRatio = shift;
                if (kind == AnnotationKind::text || kind == AnnotationKind::stamp) keepRatio = true;
                if (kind == AnnotationKind::image) keepRatio = !shift;
                const double oldHeight = rect.height();
                a.rect = geo::resize(rect, turn(), handle.box, p, keepRatio, 4);
                if (kind == AnnotationKind::text && oldHeight > 0)
                    a.style.fontSize = std::max(std::min(style.fontSize * a.rect.height() / oldHeight, 400.0), 6.0);
            }
            break;
    }
    return a;
}

void to_json(Json& j, const Annotation& a) {
    using coding::encode;
    j = Json::object();
    j["id"] = encode(a.id);
    j["kind"] = encode(a.kind);
    j["rect"] = encode(a.rect);
    j["points"] = encode(a.points);
    coding::encodeIfPresent(j, "control", a.control);
    j["rotation"] = encode(a.rotation);
    j["style"] = encode(a.style);
    j["text"] = a.text;
    j["number"] = a.number;
    coding::encodeIfPresent(j, "stampKind", a.stampKind);
    coding::encodeIfPresent(j, "asset", a.asset);
    j["clipped"] = a.clipped;
}

void from_json(const Json& j, Annotation& a) {
    using coding::lenient;
    namespace ac = annotationCoding;
    coding::requireObject(j);
    auto kindIt = j.find("kind");
    if (kindIt == j.end() || !kindIt->is_string()) throw DecodingError("missing kind");
    const std::string raw = kindIt->get<std::string>();
    const auto kind = fromRawValue<AnnotationKind>(raw);
    if (!kind) throw DecodingError("unknown kind " + raw);

    a.kind = *kind;
    a.id = lenient<std::optional<Uuid>>(j, "id", std::nullopt).value_or(Uuid::random());
    a.rect = ac::lenientKey<Rect>(j, "rect", ac::rect).value_or(Rect());
    a.points = ac::lenientKey<std::vector<Point>>(j, "points", ac::points).value_or(std::vector<Point>{});
    a.control = ac::lenientKey<Point>(j, "control", ac::point);
    a.rotation = lenient(j, "rotation", 0.0);
    a.style = lenient<std::optional<AnnotationStyle>>(j, "style", std::nullopt)
                  .value_or(AnnotationStyle::defaults(a.kind));
    a.text = lenient(j, "text", std::string());
    a.number = lenient(j, "number", int64_t{0});
    a.stampKind = lenient<std::optional<StampKind>>(j, "stampKind", std::nullopt);
    a.asset = lenient<std::optional<std::string>>(j, "asset", std::nullopt);
    a.clipped = lenient(j, "clipped", false);
}

}  // namespace capture
