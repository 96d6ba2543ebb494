#include "CaptureCore/Capture/SelectionGeometry.h"

#include <algorithm>
#include <cmath>

namespace capture::SelectionGeometry {

namespace {

double clampValue(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

}  // namespace

Rect normalized(Point a, Point b) {
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

bool isConfirmable(const Rect& r) {
    return r.width() > minimumDragSize && r.height() > minimumDragSize;
}

Rect dragRect(Point anchor, Point pointer, const SelectionRatio& ratio, bool square, bool fromCenter) {
    double dx = pointer.x - anchor.x;
    double dy = pointer.y - anchor.y;
    std::optional<double> constraint = ratio.value();
    if (!constraint && square) constraint = 1.0;
    if (constraint) {
        double r = *constraint;
        double w = std::max(std::fabs(dx), std::fabs(dy) * r);
        double h = w / r;
        dx = dx < 0 ? -w : w;
        dy = dy < 0 ? -h : h;
    }
    if (fromCenter) {
        double ax = std::fabs(dx), ay = std::fabs(dy);
        return Rect(anchor.x - ax, anchor.y - ay, 2 * ax, 2 * ay);
    }
    return normalized(anchor, Point{anchor.x + dx, anchor.y + dy});
}

std::optional<SelectionHandle> handle(Point p, const Rect& rect, double t) {
    const double minX = rect.minX(), maxX = rect.maxX(), minY = rect.minY(), maxY = rect.maxY();
    if (p.x < minX - t || p.x > maxX + t || p.y < minY - t || p.y > maxY + t) return std::nullopt;
    const bool nearLeft = std::fabs(p.x - minX) <= t;
    const bool nearRight = std::fabs(p.x - maxX) <= t;
    const bool nearTop = std::fabs(p.y - maxY) <= t;
    const bool nearBottom = std::fabs(p.y - minY) <= t;
    if (nearTop && nearLeft) return SelectionHandle::topLeft;
    if (nearTop && nearRight) return SelectionHandle::topRight;
    if (nearBottom && !nearLeft && !nearRight && !nearTop) return SelectionHandle::bottom;
    if (nearBottom && nearLeft) return SelectionHandle::bottomLeft;
    if (nearBottom && nearRight) return SelectionHandle::bottomRight;
    if (nearBottom && nearTop) return SelectionHandle::top;
    if (nearLeft) return SelectionHandle::left;
    if (nearRight) return SelectionHandle::right;
    if (nearTop) return SelectionHandle::top;
    return std::nullopt;
}

Rect resize(const Rect& original, SelectionHandle h, Point pointer, const SelectionRatio& ratio, double m,
            const Rect& bounds) {
    const Rect R = original.standardized();
    const HandleEdges edges = movedEdges(h);

    // Null bounds have infinite edges; clamping the pointer into them would throw it to infinity.
    Point p = pointer;
    if (!bounds.isNull()) {
        p.x = clampValue(p.x, bounds.minX(), bounds.maxX());
        p.y = clampValue(p.y, bounds.minY(), bounds.maxY());
    }

    const double minX = edges.left ? std::min(p.x, R.maxX() - m) : R.minX();
    const double minY = edges.bottom ? std::min(p.y, R.maxY() - m) : R.minY();
    const double maxX = edges.right ? std::max(p.x, minX + m) : R.maxX();
    const double maxY = edges.top ? std::max(p.y, minY + m) : R.maxY();

    std::optional<double> value = ratio.value();
    if (!value) return clamp(Rect(minX, minY, maxX - minX, maxY - minY), bounds);

    const double r = *value;
    double W = maxX - minX, H = maxY - minY;
    if (isCorner(h)) {
        if (W / H > r)
            H = W / r;
        else
            W = H * r;
    } else if (h == SelectionHandle::left || h == SelectionHandle::right) {
        H = W / r;
    } else {
        W = H * r;
    }
    if (W < m) {
        W = m;
        H = m / r;
    }
    if (H < m) {
        H = m;
        W = r * m;
    }

    double x = 0, y = 0;
    switch (h) {
        case SelectionHandle::topLeft:
        case SelectionHandle::left:
        case SelectionHandle::bottomLeft:
            x = R.maxX() - W;
            break;
        case SelectionHandle::topRight:
        case SelectionHandle::right:
        case SelectionHandle::bottomRight:
            x = R.minX();
            break;
        case SelectionHandle::top:
        case SelectionHandle::bottom:
            x = R.midX() - W / 2;
            break;
    }
    switch (h) {
        case SelectionHandle::topLeft:
        case SelectionHandle::top:
        case SelectionHandle::topRight:
            y = R.minY();
            break;
        case SelectionHandle::bottomLeft:
        case SelectionHandle::bottom:
        case SelectionHandle::bottomRight:
            y = R.maxY() - H;
            break;
        case SelectionHandle::left:
        case SelectionHandle::right:
            y = R.midY() - H / 2;
            break;
    }
    return clamp(Rect(x, y, W, H), bounds);
}

Rect clamp(const Rect& r, const Rect& bounds) {
    if (bounds.isEmpty()) return r;
    const double w = std::min(r.width(), bounds.width());
    const double h = std::min(r.height(), bounds.height());
    const double x = std::min(std::max(r.minX(), bounds.minX()), bounds.maxX() - w);
    const double y = std::min(std::max(r.minY(), bounds.minY()), bounds.maxY() - h);
    return Rect(x, y, w, h);
}

Rect nudge(const Rect& r, Arrow arrow, bool large, bool resize, double m, const Rect& bounds) {
    const double step = large ? 10 : 1;
    double dx = 0, dy = 0;
    switch (arrow) {
        case Arrow::left:
            dx = -step;
            break;
        case Arrow::right:
            dx = step;
            break;
        case Arrow::up:
            dy = step;
            break;
        case Arrow::down:
            dy = -step;
            break;
    }
    if (!resize) return clamp(r.standardized().offsetBy(dx, dy), bounds);
    const double width = std::max(m, r.width() + dx);
    const double height = std::max(m, r.height() + dy);
    return clamp(Rect(r.minX(), r.maxY() - height, width, height), bounds);
}

Rect fixed(Size size, Point center, const Rect& within) {
    return clamp(Rect(center.x - size.width / 2, center.y - size.height / 2, size.width, size.height),
                 within);
}

Rect spaceMove(const Rect& original, Point pressedAt, Point pointer) {
    return original.offsetBy(pointer.x - pressedAt.x, pointer.y - pressedAt.y);
}

std::optional<size_t> largestOverlap(const Rect& r, std::span<const Rect> rects) {
    std::optional<size_t> best;
    double bestArea = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        Rect overlap = r.intersection(rects[i]);
        if (overlap.isNull()) continue;
        double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

Point labelOrigin(Size s, Point p, const Rect& S, double g) {
    double x = p.x + g;
    if (p.x + g + s.width > S.maxX()) x = p.x - g - s.width;
    double y = p.y - g - s.height;
    if (y < S.minY()) y = p.y + g;
    x = std::min(std::max(x, S.minX()), S.maxX() - s.width);
    y = std::min(std::max(y, S.minY()), S.maxY() - s.height);
    return Point{x, y};
}

Point toolbarOrigin(Size s, const Rect& sel, const Rect& V, double g, double i, double m) {
    const double x0 = sel.midX() - s.width / 2;
    double y = sel.minY() - g - s.height;
    if (y < V.minY() + m) {
        y = sel.maxY() + g;
        if (y + s.height > V.maxY() - m) y = std::max(sel.minY(), V.minY()) + i;
    }
    double x = std::min(std::max(x0, V.minX() + m), V.maxX() - s.width - m);
    y = std::min(std::max(y, V.minY() + m), V.maxY() - s.height - m);
    return Point{x, y};
}

}  // namespace capture::SelectionGeometry
