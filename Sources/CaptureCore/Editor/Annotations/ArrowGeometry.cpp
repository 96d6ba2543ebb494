#include "CaptureCore/Editor/Annotations/ArrowGeometry.h"

#include <algorithm>
#include <cmath>

#include "CaptureCore/Editor/Annotations/AnnotationGeometry.h"

namespace capture::ArrowGeometry {

namespace {

double distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The unit vector from `from` to `to`; a near-zero length counts as 0.001 so that a degenerate
// curve end still gives a finite direction.
Point unit(Point from, Point to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double l = std::max(std::hypot(dx, dy), 0.001);
    return {dx / l, dy / l};
}

std::vector<Point> triangle(Point tip, Point dir, double length, double halfWidth) {
    const Point n{-dir.y, dir.x};
    const Point base{tip.x - length * dir.x, tip.y - length * dir.y};
    return {tip,
            {base.x + halfWidth * n.x, base.y + halfWidth * n.y},
            {base.x - halfWidth * n.x, base.y - halfWidth * n.y}};
}

}  // namespace

std::optional<Shape> make(Point a, Point b, const std::optional<Point>& k, const AnnotationStyle& style) {
    const double len = distance(a, b);
    if (!(len > 0.5) || !std::isfinite(len)) return std::nullopt;
    Shape s;
    s.width = std::isfinite(style.width) ? std::max(style.width, 1.0) : 1.0;
    const double w = s.width;
    s.headLength = std::min(0.6 * len, std::max(3.4 * w, 10.0));
    s.headHalfWidth = std::max(2.1 * w, 6.0);
    const double L = s.headLength;

    const std::vector<Point> samples = AnnotationGeometry::curveSamples(a, k, b, 40);
    const Point t = unit(k ? *k : a, b);
    const Point u = unit(k ? *k : b, a);
    const bool tailHead = style.doubleHead && style.arrowStyle == ArrowStyle::basic;

    for (const Point& p : samples)
        if (distance(p, b) > 0.7 * L) s.body.push_back(p);
    s.body.push_back({b.x - 0.7 * L * t.x, b.y - 0.7 * L * t.y});
    if (tailHead) {
        std::vector<Point> kept{{a.x - 0.7 * L * u.x, a.y - 0.7 * L * u.y}};
        for (const Point& p : s.body)
            if (distance(p, a) > 0.7 * L) kept.push_back(p);
        s.body = std::move(kept);
        s.tail = triangle(a, u, L, s.headHalfWidth);
    }
    s.head = triangle(b, t, L, s.headHalfWidth);

    if (style.arrowStyle == ArrowStyle::outlined) s.outline = std::max(0.45 * w, 2.0);
    if (style.arrowStyle == ArrowStyle::tapered) {
        const std::vector<Point>& P = s.body;
        const size_t n = P.size();
        const double d = n > 1 ? double(n - 1) : 1.0;
        std::vector<Point> left, right;
        left.reserve(n);
        right.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const Point from = i == 0 ? P[0] : P[i - 1];
            const Point to = i == 0 ? P[std::min<size_t>(1, n - 1)] : P[std::min(i + 1, n - 1)];
            const Point g = unit(from, to);
            const double h = (0.15 * w + 1.2 * w * double(i) / d) / 2;
            left.push_back({P[i].x - h * g.y, P[i].y + h * g.x});
            right.push_back({P[i].x + h * g.y, P[i].y - h * g.x});
        }
        s.taperedBody = std::move(left);
        s.taperedBody.insert(s.taperedBody.end(), right.rbegin(), right.rend());
    }
    return s;
}

Dashes shapeDashes(double width) {
    return {2.5 * width, 1.8 * width};
}
Dashes lineDashes(double width) {
    return {2.5 * width, 2 * width};
}

}  // namespace capture::ArrowGeometry
