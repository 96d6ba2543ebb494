#pragma once
// The one place where window-system pixels become global points and back. Global points have their
// origin at the bottom-left corner of the primary monitor with y growing upwards. Each monitor keeps
// its top-left corner where the window system has it and is `scale` pixels per point inside, which
// is also how Qt lays out its screens, so a panel placed from these points lands where it should.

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

    // The first monitor is the primary one. With none, pixels and points coincide.
    explicit ScreenGeometry(std::vector<Monitor> monitors);

    // Global frame of a monitor.
    Rect frame(size_t index) const;
    size_t count() const { return monitors_.size(); }

    // Top-left-origin points (Qt's screen coordinates) ↔ global points: the flip about the primary
    // monitor's bottom edge.
    Rect toGlobal(const Rect& topLeftPoints) const;
    Rect fromGlobal(const Rect& global) const;
    Point toGlobal(Point topLeftPoint) const;

    // Window-system pixels ↔ global points, through the monitor under the rectangle's centre (the
    // nearest one when no monitor is).
    Rect globalFromPixels(const Rect& pixels) const;
    Rect pixelsFromGlobal(const Rect& global) const;
    Point globalFromPixels(Point pixel) const;
    // Scale of the monitor under the pixel rectangle's centre.
    double scaleAt(const Rect& pixels) const;

private:
    std::optional<size_t> monitorForPixel(Point p) const;
    std::optional<size_t> monitorForPoint(Point topLeftPoint) const;
    Rect logicalFrame(size_t index) const;  // top-left-origin points
    std::vector<Monitor> monitors_;
    double primaryBottom_ = 0;  // in top-left points
};

}  // namespace capture::platform
