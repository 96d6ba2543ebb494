#include "CaptureCore/QuickAccess/PinPlacement.h"

#include <algorithm>

#include "CaptureCore/Capture/SelectionGeometry.h"
#include "CaptureCore/QuickAccess/PinGeometry.h"

namespace capture::PinPlacement {

Rect visibleFrame(const std::optional<Rect>& source, const std::vector<Screen>& screens, Point pointer) {
    if (source)
        for (const Screen& s : screens)
            if (s.frame.intersects(*source)) return s.visibleFrame;
    for (const Screen& s : screens)
        if (s.frame.contains(pointer)) return s.visibleFrame;
    if (!screens.empty()) return screens.front().visibleFrame;
    return fallbackVisible;
}

Rect initial(Size imagePoints, const std::optional<Rect>& source, const std::vector<Screen>& screens,
             Point pointer) {
    const Rect visible = visibleFrame(source, screens, pointer);
    const Size size = PinGeometry::initialSize(imagePoints, visible.size);
    Rect frame;
    if (source && source->intersects(visible))
        frame = {source->minX(), source->maxY() - size.height, size.width, size.height};
    else
        frame = {visible.midX() - size.width * 0.5, visible.midY() - size.height * 0.5, size.width,
                 size.height};
    return SelectionGeometry::clamp(frame, visible);
}

Rect towards(const Rect& source, const Rect& frame) {
    const double s = PinGeometry::startScale(source, frame);
    const double w = frame.width() * s, h = frame.height() * s;
    return {source.midX() - w / 2, source.midY() - h / 2, w, h};
}

bool growsFrom(const Rect& source, const std::vector<Screen>& screens) {
    return std::any_of(screens.begin(), screens.end(),
                       [&](const Screen& s) { return s.frame.intersects(source); });
}

Rect visibleFrameOf(const Rect& window, const std::vector<Screen>& screens) {
    const Screen* best = nullptr;
    double bestArea = 0;
    for (const Screen& s : screens) {
        const Rect overlap = s.frame.intersection(window);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) best = &s, bestArea = area;
    }
    if (best) return best->visibleFrame;
    if (!screens.empty()) return screens.front().visibleFrame;
    return fallbackVisible;
}

Rect zoomed(const Rect& frame, Size imagePoints, double zoom, const Rect& visible) {
    double w = std::max(imagePoints.width * zoom, smallestZoomedWindow.width);
    double h = std::max(imagePoints.height * zoom, smallestZoomedWindow.height);
    // Unbounded, a zoom of 8 on a full-screen capture asks for a window of 64 screens' pixels.
    if (visible.width() > 0 && visible.height() > 0 && (w > visible.width() || h > visible.height())) {
        const double s = std::min(visible.width() / w, visible.height() / h);
        w *= s;
        h *= s;
    }
    return SelectionGeometry::clamp({frame.minX(), frame.maxY() - h, w, h}, visible);
}

}  // namespace capture::PinPlacement
