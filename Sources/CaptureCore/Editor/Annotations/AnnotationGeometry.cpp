#include "CaptureCore/Editor/Annotations/AnnotationGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <utility>

#include "CaptureCore/Capture/SelectionGeometry.h"

namespace capture::AnnotationGeometry {

namespace {
constexpr double degreesToRadians = std::numbers::pi / 180.0;

double length(double dx, double dy) { return std::hypot(dx, dy); }
}  // namespace

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double l = dx * dx + dy * dy;
    if (l > 0) {
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l, 0.0, 1.0);
        return length(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
    }
    return length(p.x - a.x, p.y - a.y);
}

double distanceToPolyline(Point p, const std::vector<Point>& points) {
    if (points.empty()) return std::numeric_limits<double>::infinity();
    if (points.size() == 1) return length(p.x - points[0].x, p.y - points[0].y);
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < points.size(); ++i) best = std::min(best, distanceToSegment(p, points[i - 1], points[i]));
    return best;
}

Point rotate(Point p, Point c, double degrees) {
    if (degrees == 0) return p;
    const double t = degrees * degreesToRadians;
    const double dx = p.x - c.x;
    const double dy = p.y - c.y;
    return {c.x + std::cos(t) * dx - std::sin(t) * dy, c.y + std::sin(t) * dx + std::cos(t) * dy};
}

Rect boundingBox(const std::vector<Point>& points) {
    if (points.empty()) return Rect::null();
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

Point constrain45(Point a, Point b) {
    const double l = length(b.x - a.x, b.y - a.y);
    if (!(l > 0)) return b;
    const double step = std::numbers::pi / 4;
    const double k = std::round(std::atan2(b.y - a.y, b.x - a.x) / step);
    return {a.x + l * std::cos(k * step), a.y + l * std::sin(k * step)};
}

double normalizedDegrees(double degrees) {
    double r = std::fmod(degrees, 360.0);
    if (r <= -180) r += 360;
    if (r > 180) r -= 360;
    return r;
}

double snapRotation(double degrees, bool fifteen) {
    const double a = normalizedDegrees(degrees);
    if (fifteen) return normalizedDegrees(std::round(a / 15) * 15);
    for (double target : {0.0, 90.0, -90.0, 180.0, -180.0})
        if (std::fabs(a - target) <= 3) return normalizedDegrees(target);
    return a;
}

Point quadPoint(Point p0, Point c, Point p2, double t) {
    const double u = 1 - t;
    return {u * u * p0.x + 2 * u * t * c.x + t * t * p2.x, u * u * p0.y + 2 * u * t * c.y + t * t * p2.y};
}

std::vector<Point> curveSamples(Point a, const std::optional<Point>& control, Point b, int count) {
    if (!control || count < 1) return {a, b};
    std::vector<Point> out;
    out.reserve(static_cast<size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) out.push_back(quadPoint(a, *control, b, static_cast<double>(i) / count));
    return out;
}

std::optional<Point> defaultControl(Point a, Point b, ArrowShape shape) {
    if (shape == ArrowShape::straight) return std::nullopt;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    if (length(dx, dy) <= 1) return std::nullopt;
    const double s = shape == ArrowShape::curveLeft ? 1 : -1;
    return Point{(a.x + b.x) / 2 + s * 0.3 * -dy, (a.y + b.y) / 2 + s * 0.3 * dx};
}

std::vector<Point> simplify(const std::vector<Point>& points, double tolerance) {
    const size_t n = points.size();
    if (n < 3) return points;
    std::vector<bool> kept(n, false);
    kept.front() = kept.back() = true;
    std::vector<std::pair<size_t, size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [s, e] = stack.back();
        stack.pop_back();
        if (s + 1 >= e) continue;
        double best = 0;
        size_t index = s;
        for (size_t i = s + 1; i < e; ++i) {
            const double d = distanceToSegment(points[i], points[s], points[e]);
            if (d > best) {
                best = d;
                index = i;
            }
        }
        if (best > tolerance) {
            kept[index] = true;
            stack.emplace_back(s, index);
            stack.emplace_back(index, e);
        }
    }
    std::vector<Point> out;
    for (size_t i = 0; i < n; ++i)
        if (kept[i]) out.push_back(points[i]);
    return out;
}

std::vector<Point> smooth(const std::vector<Point>& points, int passes) {
    if (points.size() < 3) return points;
    std::vector<Point> current = points;
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<Point> next;
        next.reserve(current.size() * 2);
        next.push_back(current.front());
        for (size_t i = 1; i < current.size(); ++i) {
            const Point p = current[i - 1];
            const Point q = current[i];
            next.push_back({0.75 * p.x + 0.25 * q.x, 0.75 * p.y + 0.25 * q.y});
            next.push_back({0.25 * p.x + 0.75 * q.x, 0.25 * p.y + 0.75 * q.y});
        }
        next.push_back(current.back());
        current = std::move(next);
    }
    return current;
}

std::optional<std::vector<Point>> straightened(const std::vector<Point>& points) {
    if (points.size() <= 2) return std::nullopt;
    Point a = points.front();
    Point b = points.back();
    const double chord = length(b.x - a.x, b.y - a.y);
    if (!(chord >= 12)) return std::nullopt;
    double worst = 0;
    for (const Point& p : points) worst = std::max(worst, distanceToSegment(p, a, b));
    if (worst > std::max(3.0, 0.06 * chord)) return std::nullopt;
    const double angle = std::fabs(std::atan2(b.y - a.y, b.x - a.x) / degreesToRadians);
    if (angle < 6 || angle > 174) {
        const double y = (a.y + b.y) / 2;
        a.y = y;
        b.y = y;
    }
    return std::vector<Point>{a, b};
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::optional<HighlightBar> fitHighlight(const std::vector<Point>& points, const std::vector<TextWordBox>& words) {
    const Rect box = boundingBox(points);
    if (box.isNull() || box.width() < 6) return std::nullopt;
    double meanY = 0;
    for (const Point& p : points) meanY += p.y;
    meanY /= static_cast<double>(points.size());

    struct Group {
        double overlap = 0;
        std::vector<const TextWordBox*> words;
    };
    // Lines are visited in ascending index order, so equal sums pick the lower line.
    std::map<int64_t, Group> groups;
    for (const TextWordBox& w : words) {
        const Rect r = w.rect.standardized();
        const double overlap = std::min(box.maxX(), r.maxX()) - std::max(box.minX(), r.minX());
        if (overlap > 0 && overlap >= 0.3 * r.width() && meanY >= r.minY() - 0.5 * r.height() &&
            meanY <= r.maxY() + 0.5 * r.height()) {
            Group& g = groups[w.line];
            g.overlap += overlap;
            g.words.push_back(&w);
        }
    }
    if (groups.empty()) return std::nullopt;
    const Group* chosen = nullptr;
    for (const auto& [line, g] : groups)
        if (!chosen || g.overlap > chosen->overlap) chosen = &g;

    double left = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    std::vector<double> mids, heights;
    for (const TextWordBox* w : chosen->words) {
        const Rect r = w->rect.standardized();
        left = std::min(left, r.minX());
        right = std::max(right, r.maxX());
        mids.push_back(r.midY());
        heights.push_back(r.height());
    }
    const double y = median(mids);
    return HighlightBar{{left, y}, {right, y}, 1.15 * median(heights)};
}

Point point(SelectionHandle handle, const Rect& r) {
    switch (handle) {
        case SelectionHandle::topLeft:
            return {r.minX(), r.maxY()};
        case SelectionHandle::top:
            return {r.midX(), r.maxY()};
        case SelectionHandle::topRight:
            return {r.maxX(), r.maxY()};
        case SelectionHandle::right:
            return {r.maxX(), r.midY()};
        case SelectionHandle::bottomRight:
            return {r.maxX(), r.minY()};
        case SelectionHandle::bottom:
            return {r.midX(), r.minY()};
        case SelectionHandle::bottomLeft:
            return {r.minX(), r.minY()};
        case SelectionHandle::left:
            return {r.minX(), r.midY()};
    }
    return {};
}

Rect resize(const Rect& r, double rotation, SelectionHandle handle, Point p, bool keepRatio, double minimum) {
    const Point c = center(r);
    const Point q = rotation != 0 ? rotate(p, c, -rotation) : p;
    const SelectionRatio ratio =
        keepRatio && r.height() > 0 ? SelectionRatio(r.width(), r.height()) : SelectionRatio::free;
    const Rect moved = SelectionGeometry::resize(r, handle, q, ratio, minimum, itemBounds);
    if (rotation == 0) return moved;
    const Point shifted = rotate(center(moved), c, rotation);
    return {shifted.x - moved.width() / 2, shifted.y - moved.height() / 2, moved.width(), moved.height()};
}

}  // namespace capture::AnnotationGeometry
