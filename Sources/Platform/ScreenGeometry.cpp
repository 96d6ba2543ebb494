#include "Platform/ScreenGeometry.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace capture::platform {

namespace {

constexpr double kTouch = 0.5;  // device pixels: edges this close meet

double distance(const Rect& r, Point p) {
    double dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
    double dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
    return std::hypot(dx, dy);
}

double gapBetween(const Rect& a, const Rect& b) {
    double dx = std::max({a.minX() - b.maxX(), 0.0, b.minX() - a.maxX()});
    double dy = std::max({a.minY() - b.maxY(), 0.0, b.minY() - a.maxY()});
    return std::hypot(dx, dy);
}

double overlap(double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0); }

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

// Where `b` goes in points when it touches the placed `a` along one edge, or none when the two
// share no edge. Along the edge, the first pixel row (or column) the two share lies at the same
// height (or place) on both.
std::optional<Point> besideOf(const Rect& pa, double sa, const Rect& a, const Rect& pb, double sb) {
    const double wb = pb.width() / sb, hb = pb.height() / sb;
    auto alongY = [&] {
        const double y0 = std::max(pa.minY(), pb.minY());
        return a.minY() + (y0 - pa.minY()) / sa - (y0 - pb.minY()) / sb;
    };
    auto alongX = [&] {
        const double x0 = std::max(pa.minX(), pb.minX());
        return a.minX() + (x0 - pa.minX()) / sa - (x0 - pb.minX()) / sb;
    };
    const bool rows = overlap(pa.minY(), pa.maxY(), pb.minY(), pb.maxY()) > 0;
    const bool columns = overlap(pa.minX(), pa.maxX(), pb.minX(), pb.maxX()) > 0;
    if (rows && std::abs(pa.maxX() - pb.minX()) < kTouch) return Point{a.maxX(), alongY()};
    if (rows && std::abs(pb.maxX() - pa.minX()) < kTouch) return Point{a.minX() - wb, alongY()};
    if (columns && std::abs(pa.maxY() - pb.minY()) < kTouch) return Point{alongX(), a.maxY()};
    if (columns && std::abs(pb.maxY() - pa.minY()) < kTouch) return Point{alongX(), a.minY() - hb};
    return std::nullopt;
}

double sharedEdge(const Rect& pa, const Rect& pb) {
    return std::max(overlap(pa.minY(), pa.maxY(), pb.minY(), pb.maxY()),
                    overlap(pa.minX(), pa.maxX(), pb.minX(), pb.maxX()));
}

}  // namespace

ScreenGeometry::ScreenGeometry(std::vector<Monitor> monitors) {
    for (Monitor& m : monitors) {
        if (!(m.scale >= 1) || !std::isfinite(m.scale)) m.scale = 1;
        const Rect px = m.pixels.standardized();
        const Rect logical(px.minX(), px.minY(), px.width() / m.scale, px.height() / m.scale);
        monitors_.push_back(Placed{px, m.scale, logical, logical});
    }
    layOut();
    if (!monitors_.empty()) primaryBottom_ = monitors_[0].points.maxY();
}

// From the primary outwards, each monitor is laid beside one already placed that it touches in
// pixels; the order depends only on the arrangement, so every reader of the same monitors gets
// the same space. A monitor that touches none keeps its pixel offset from the nearest placed one,
// in that one's points.
void ScreenGeometry::layOut() {
    const size_t n = monitors_.size();
    if (n < 2) return;
    std::vector<bool> placed(n, false);
    placed[0] = true;
    for (size_t round = 1; round < n; ++round) {
        std::optional<size_t> pickB, pickA;
        std::optional<Point> at;
        double bestShared = 0;
        auto earlier = [&](size_t x, size_t y) {
            const Rect& px = monitors_[x].pixels;
            const Rect& py = monitors_[y].pixels;
            return std::make_tuple(px.minY(), px.minX(), x) < std::make_tuple(py.minY(), py.minX(), y);
        };
        for (size_t b = 0; b < n; ++b) {
            if (placed[b]) continue;
            for (size_t a = 0; a < n; ++a) {
                if (!placed[a]) continue;
                const Placed& ma = monitors_[a];
                const Placed& mb = monitors_[b];
                auto where = besideOf(ma.pixels, ma.scale, ma.points, mb.pixels, mb.scale);
                if (!where) continue;
                const double shared = sharedEdge(ma.pixels, mb.pixels);
                const bool better = !pickB || earlier(b, *pickB) ||
                                    (b == *pickB && (shared > bestShared || (shared == bestShared && earlier(a, *pickA))));
                if (better) {
                    pickB = b;
                    pickA = a;
                    at = where;
                    bestShared = shared;
                }
            }
        }
        if (!pickB) {
            double bestGap = 0;
            for (size_t b = 0; b < n; ++b) {
                if (placed[b]) continue;
                for (size_t a = 0; a < n; ++a) {
                    if (!placed[a]) continue;
                    const double gap = gapBetween(monitors_[a].pixels, monitors_[b].pixels);
                    if (!pickB || gap < bestGap) {
                        pickB = b;
                        pickA = a;
                        bestGap = gap;
                    }
                }
            }
            const Placed& ma = monitors_[*pickA];
            const Placed& mb = monitors_[*pickB];
            at = Point{ma.points.minX() + (mb.pixels.minX() - ma.pixels.minX()) / ma.scale,
                       ma.points.minY() + (mb.pixels.minY() - ma.pixels.minY()) / ma.scale};
        }
        Placed& mb = monitors_[*pickB];
        mb.points = Rect(at->x, at->y, mb.points.width(), mb.points.height());
        placed[*pickB] = true;
    }
}

Rect ScreenGeometry::flip(const Rect& r) const {
    if (r.isNull()) return r;
    Rect s = r.standardized();
    return Rect(s.minX(), primaryBottom_ - s.maxY(), s.width(), s.height());
}

Point ScreenGeometry::flip(Point p) const { return Point{p.x, primaryBottom_ - p.y}; }

Rect ScreenGeometry::frame(size_t index) const { return flip(monitors_[index].points); }

Rect ScreenGeometry::qtFrame(size_t index) const { return monitors_[index].qt; }

std::optional<size_t> ScreenGeometry::monitorForPixel(Point p) const {
    return nearest(monitors_.size(), p, [&](size_t i) { return monitors_[i].pixels; });
}

std::optional<size_t> ScreenGeometry::monitorForQt(Point p) const {
    return nearest(monitors_.size(), p, [&](size_t i) { return monitors_[i].qt; });
}

std::optional<size_t> ScreenGeometry::monitorForPoint(Point p) const {
    return nearest(monitors_.size(), p, [&](size_t i) { return monitors_[i].points; });
}

std::optional<size_t> ScreenGeometry::monitorAtQt(Point qt) const { return monitorForQt(qt); }

Point ScreenGeometry::toGlobal(Point q) const {
    auto i = monitorForQt(q);
    if (!i) return flip(q);
    const Placed& m = monitors_[*i];
    return flip(Point{m.points.minX() + q.x - m.qt.minX(), m.points.minY() + q.y - m.qt.minY()});
}

Rect ScreenGeometry::toGlobal(const Rect& qt) const {
    if (qt.isNull()) return qt;
    const Rect s = qt.standardized();
    auto i = monitorForQt(Point{s.midX(), s.midY()});
    if (!i) return flip(s);
    const Placed& m = monitors_[*i];
    return flip(s.offsetBy(m.points.minX() - m.qt.minX(), m.points.minY() - m.qt.minY()));
}

Point ScreenGeometry::fromGlobal(Point global) const {
    const Point p = flip(global);
    auto i = monitorForPoint(p);
    if (!i) return p;
    const Placed& m = monitors_[*i];
    return Point{m.qt.minX() + p.x - m.points.minX(), m.qt.minY() + p.y - m.points.minY()};
}

Rect ScreenGeometry::fromGlobal(const Rect& global) const {
    if (global.isNull()) return global;
    const Rect p = flip(global);
    auto i = monitorForPoint(Point{p.midX(), p.midY()});
    if (!i) return p;
    return fromGlobal(global, *i);
}

Rect ScreenGeometry::fromGlobal(const Rect& global, size_t index) const {
    if (global.isNull()) return global;
    const Rect p = flip(global);
    if (index >= monitors_.size()) return p;
    const Placed& m = monitors_[index];
    return p.offsetBy(m.qt.minX() - m.points.minX(), m.qt.minY() - m.points.minY());
}

double ScreenGeometry::scaleAt(const Rect& pixels) const {
    auto i = monitorForPixel(Point{pixels.midX(), pixels.midY()});
    return i ? monitors_[*i].scale : 1.0;
}

Point ScreenGeometry::globalFromPixels(Point p) const {
    auto i = monitorForPixel(p);
    if (!i) return flip(p);
    const Placed& m = monitors_[*i];
    return flip(Point{m.points.minX() + (p.x - m.pixels.minX()) / m.scale,
                      m.points.minY() + (p.y - m.pixels.minY()) / m.scale});
}

Rect ScreenGeometry::globalFromPixels(const Rect& pixels) const {
    if (pixels.isNull()) return pixels;
    Rect px = pixels.standardized();
    auto i = monitorForPixel(Point{px.midX(), px.midY()});
    if (!i) return flip(px);
    const Placed& m = monitors_[*i];
    return flip(Rect(m.points.minX() + (px.minX() - m.pixels.minX()) / m.scale,
                     m.points.minY() + (px.minY() - m.pixels.minY()) / m.scale, px.width() / m.scale,
                     px.height() / m.scale));
}

Rect ScreenGeometry::pixelsFromGlobal(const Rect& global) const {
    if (global.isNull()) return global;
    Rect p = flip(global);
    auto i = monitorForPoint(Point{p.midX(), p.midY()});
    if (!i) return p;
    const Placed& m = monitors_[*i];
    return Rect(m.pixels.minX() + (p.minX() - m.points.minX()) * m.scale,
                m.pixels.minY() + (p.minY() - m.points.minY()) * m.scale, p.width() * m.scale,
                p.height() * m.scale);
}

}  // namespace capture::platform
