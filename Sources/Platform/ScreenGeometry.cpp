#include "Platform/ScreenGeometry.h"

#include <algorithm>
#include <cmath>

namespace capture::platform {

ScreenGeometry::ScreenGeometry(std::vector<Monitor> monitors) : monitors_(std::move(monitors)) {
    for (Monitor& m : monitors_)
        if (!(m.scale >= 1) || !std::isfinite(m.scale)) m.scale = 1;
    if (!monitors_.empty()) primaryBottom_ = logicalFrame(0).maxY();
}

Rect ScreenGeometry::logicalFrame(size_t i) const {
    const Monitor& m = monitors_[i];
    return Rect(m.pixels.minX(), m.pixels.minY(), m.pixels.width() / m.scale, m.pixels.height() / m.scale);
}

Rect ScreenGeometry::frame(size_t index) const { return toGlobal(logicalFrame(index)); }

Rect ScreenGeometry::toGlobal(const Rect& r) const {
    if (r.isNull()) return r;
    Rect s = r.standardized();
    return Rect(s.minX(), primaryBottom_ - s.maxY(), s.width(), s.height());
}

// The flip is its own inverse.
Rect ScreenGeometry::fromGlobal(const Rect& global) const { return toGlobal(global); }

Point ScreenGeometry::toGlobal(Point p) const { return Point{p.x, primaryBottom_ - p.y}; }

namespace {
double distance(const Rect& r, Point p) {
    double dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
    double dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
    return std::hypot(dx, dy);
}

// The monitor holding the point, else the nearest one: something parked beyond the edges keeps
// the density of the display it came from and stays off every display.
template <class FrameOf>
std::optional<size_t> nearest(size_t count, Point p, FrameOf frameOf) {
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = 0; i < count; ++i) {
        Rect f = frameOf(i);
        if (f.contains(p)) return i;
        double d = distance(f, p);
        if (!best || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
}  // namespace

std::optional<size_t> ScreenGeometry::monitorForPixel(Point p) const {
    return nearest(monitors_.size(), p, [&](size_t i) { return monitors_[i].pixels; });
}

std::optional<size_t> ScreenGeometry::monitorForPoint(Point p) const {
    return nearest(monitors_.size(), p, [&](size_t i) { return logicalFrame(i); });
}

double ScreenGeometry::scaleAt(const Rect& pixels) const {
    auto i = monitorForPixel(Point{pixels.midX(), pixels.midY()});
    return i ? monitors_[*i].scale : 1.0;
}

Point ScreenGeometry::globalFromPixels(Point p) const {
    auto i = monitorForPixel(p);
    if (!i) return toGlobal(p);
    const Monitor& m = monitors_[*i];
    Point logical{m.pixels.minX() + (p.x - m.pixels.minX()) / m.scale,
                  m.pixels.minY() + (p.y - m.pixels.minY()) / m.scale};
    return toGlobal(logical);
}

Rect ScreenGeometry::globalFromPixels(const Rect& pixels) const {
    if (pixels.isNull()) return pixels;
    Rect px = pixels.standardized();
    auto i = monitorForPixel(Point{px.midX(), px.midY()});
    if (!i) return toGlobal(px);
    const Monitor& m = monitors_[*i];
    Rect logical(m.pixels.minX() + (px.minX() - m.pixels.minX()) / m.scale,
                 m.pixels.minY() + (px.minY() - m.pixels.minY()) / m.scale, px.width() / m.scale,
                 px.height() / m.scale);
    return toGlobal(logical);
}

Rect ScreenGeometry::pixelsFromGlobal(const Rect& global) const {
    if (global.isNull()) return global;
    Rect logical = fromGlobal(global);
    auto i = monitorForPoint(Point{logical.midX(), logical.midY()});
    if (!i) return logical;
    const Monitor& m = monitors_[*i];
    return Rect(m.pixels.minX() + (logical.minX() - m.pixels.minX()) * m.scale,
                m.pixels.minY() + (logical.minY() - m.pixels.minY()) * m.scale, logical.width() * m.scale,
                logical.height() * m.scale);
}

}  // namespace capture::platform
