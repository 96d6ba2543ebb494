#pragma once
// The one place where window-system pixels become global points and back. Global points have their
// origin at the bottom-left corner of the primary monitor with y growing upwards, and form one
// continuous space: each monitor is `scale` pixels per point inside, and its origin is placed so
// that it touches its neighbours where the desktop arranges them side by side or one above the
// other, whatever their scales. A drag from one monitor into the next moves through points that
// are all on a screen.
//
// Qt lays its screens out differently: each screen keeps its top-left corner at its pixel
// position and only its size is divided by its scale, which leaves strips on no screen (or
// overlaps) between monitors of different scales. Qt's coordinates are therefore converted per
// monitor: inside one monitor they differ from global points only by a shift (and the flip).
//
//   ScreenGeometry g({{Rect(0, 0, 1920, 1080), 1}, {Rect(1920, 0, 1920, 1080), 2}});
//   g.frame(1);                          // Rect(1920, 540, 960, 540)
//   g.toGlobal(Point{2000, 100});        // a position Qt reports on the second screen

#include <optional>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::platform {

class ScreenGeometry {
public:
    struct Monitor {
        Rect pixels;       // top-left origin
        double scale = 1;  // pixels per point, at least 1
    };

    // The first monitor is the primary one; it keeps its pixel origin. With none, pixels and
    // points coincide.
    explicit ScreenGeometry(std::vector<Monitor> monitors);

    // Global frame of a monitor.
    Rect frame(size_t index) const;
    size_t count() const { return monitors_.size(); }

    // Qt's global coordinates (top-left origin, logical pixels) ↔ global points, through the
    // monitor holding the point or the rectangle's centre (the nearest one when none does). A
    // rectangle keeps its size.
    Rect toGlobal(const Rect& qt) const;
    Rect fromGlobal(const Rect& global) const;
    Point toGlobal(Point qt) const;
    Point fromGlobal(Point global) const;
    // The same through one given monitor, for a window that lies on it and draws something that
    // reaches beyond it.
    Rect fromGlobal(const Rect& global, size_t monitor) const;
    // Qt's rectangle of a monitor.
    Rect qtFrame(size_t index) const;
    // The monitor whose Qt rectangle holds the point, else the nearest one.
    std::optional<size_t> monitorAtQt(Point qt) const;

    // Window-system pixels ↔ global points, through the monitor under the rectangle's centre (the
    // nearest one when no monitor is).
    Rect globalFromPixels(const Rect& pixels) const;
    Rect pixelsFromGlobal(const Rect& global) const;
    Point globalFromPixels(Point pixel) const;
    // Scale of the monitor under the pixel rectangle's centre.
    double scaleAt(const Rect& pixels) const;

private:
    struct Placed {
        Rect pixels;
        double scale = 1;
        Rect qt;      // Qt's logical rectangle: the pixel origin, the size in points
        Rect points;  // in the continuous space, top-left origin
    };
    void layOut();
    std::optional<size_t> monitorForPixel(Point p) const;
    std::optional<size_t> monitorForQt(Point p) const;
    std::optional<size_t> monitorForPoint(Point topLeftPoint) const;
    Rect flip(const Rect& topLeft) const;
    Point flip(Point topLeft) const;
    std::vector<Placed> monitors_;
    double primaryBottom_ = 0;  // in top-left points
};

}  // namespace capture::platform
