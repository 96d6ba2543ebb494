#include "CaptureCore/Recording/RecordingGeometry.h"

#include <algorithm>
#include <cmath>

#include "CaptureCore/Capture/SelectionGeometry.h"

namespace capture::RecordingGeometry {

namespace {

// Makes high − low even: the high edge grows when it may, else the low edge, else the high edge
// gives a pixel back (only a span that fills the whole display does that).
void makeEven(double& low, double& high, double limit) {
    if (std::fmod(high - low, 2) == 0) return;
    if (high + 1 <= limit)
        high += 1;
    else if (low - 1 >= 0)
        low -= 1;
    else
        high -= 1;
}

}  // namespace

std::optional<RecordingSourceArea> sourceArea(const Rect& area, const std::vector<Rect>& displays,
                                              const std::vector<double>& scales) {
    if (displays.size() != scales.size()) return std::nullopt;
    const auto index = SelectionGeometry::largestOverlap(area, displays);
    if (!index) return std::nullopt;
    const Rect& display = displays[*index];
    const Rect clip = area.intersection(display);
    if (clip.isNull() || !(clip.width() > 0) || !(clip.height() > 0)) return std::nullopt;
    const double s = std::isnan(scales[*index]) ? 1.0 : std::max(scales[*index], 1.0);

    double left = std::floor((clip.minX() - display.minX()) * s);
    double top = std::floor((display.maxY() - clip.maxY()) * s);
    double right = std::ceil((clip.maxX() - display.minX()) * s);
    double bottom = std::ceil((display.maxY() - clip.minY()) * s);
    const double pixelWidth = std::round(display.width() * s);
    const double pixelHeight = std::round(display.height() * s);
    left = std::max(left, 0.0);
    top = std::max(top, 0.0);
    right = std::min(right, pixelWidth);
    bottom = std::min(bottom, pixelHeight);
    makeEven(left, right, pixelWidth);
    makeEven(top, bottom, pixelHeight);
    if (right - left < 2 || bottom - top < 2) return std::nullopt;

    RecordingSourceArea out;
    out.displayIndex = *index;
    out.sourceRect = Rect(left / s, top / s, (right - left) / s, (bottom - top) / s);
    out.globalRect = Rect(display.minX() + out.sourceRect.minX(), display.maxY() - out.sourceRect.maxY(),
                          out.sourceRect.width(), out.sourceRect.height());
    out.pixelSize = Size{right - left, bottom - top};
    return out;
}

bool isVisible(const Rect& rect, const std::vector<Rect>& screens) {
    if (rect.isNull() || rect.width() < minimumSize || rect.height() < minimumSize) return false;
    double covered = 0;
    for (const Rect& screen : screens) {
        const Rect common = rect.intersection(screen);
        if (!common.isNull()) covered += common.width() * common.height();
    }
    return (rect.width() + rect.height()) * 0.5 + covered >= rect.width() * rect.height();
}

Rect unionOf(const std::vector<Rect>& rects) {
    Rect out = Rect::null();
    for (const Rect& r : rects) out = out.unionWith(r);
    return out;
}

Point toolbarOrigin(Size size, const Rect& area, const Rect& visible) {
    constexpr double gap = 20, margin = 10, insideOffset = 24;
    double x = area.midX() - size.width / 2;
    double y = area.minY() - gap - size.height;
    if (!(y >= visible.minY() + margin)) {
        y = area.maxY() + gap;
        if (!(y + size.height <= visible.maxY() - margin)) y = std::max(area.minY(), visible.minY()) + insideOffset;
    }
    x = std::min(std::max(x, visible.minX() + margin), visible.maxX() - size.width - margin);
    y = std::min(std::max(y, visible.minY() + margin), visible.maxY() - size.height - margin);
    return {x, y};
}

std::optional<size_t> nearestScreen(Point point, const std::vector<Rect>& screens) {
    if (screens.empty()) return std::nullopt;
    auto distance2 = [&](const Rect& r) {
        const double dx = point.x < r.minX() ? r.minX() - point.x : (point.x > r.maxX() ? point.x - r.maxX() : 0);
        const double dy = point.y < r.minY() ? r.minY() - point.y : (point.y > r.maxY() ? point.y - r.maxY() : 0);
        return dx * dx + dy * dy;
    };
    size_t best = 0;
    double bestDistance = distance2(screens[0]);
    for (size_t i = 1; i < screens.size(); ++i) {
        const double d = distance2(screens[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

Point clampOrigin(Point origin, Size size, const std::vector<Rect>& screens, double margin) {
    const Rect panel(origin, size);
    auto index = SelectionGeometry::largestOverlap(panel, screens);
    if (!index) index = nearestScreen({panel.midX(), panel.midY()}, screens);
    if (!index) return origin;
    const Rect frame = screens[*index].insetBy(margin, margin);
    return SelectionGeometry::clamp(panel, frame).origin;
}

Rect outsideBorderPath(const Rect& area, double width) { return area.insetBy(-width / 2, -width / 2); }

Point framePoint(Point point, const Rect& area, Size frame) {
    if (!(area.width() > 0) || !(area.height() > 0)) return {0, 0};
    return {frame.width * (point.x - area.minX()) / area.width(), frame.height * (point.y - area.minY()) / area.height()};
}

Rect frameRect(const Rect& rect, const Rect& area, Size frame) {
    if (!(area.width() > 0) || !(area.height() > 0)) return Rect(0, 0, 0, 0);
    const Point origin = framePoint(rect.origin, area, frame);
    return Rect(origin, Size{frame.width * rect.size.width / area.width(), frame.height * rect.size.height / area.height()});
}

Point normalizedTopLeft(Point point, const Rect& rect) {
    if (!(rect.width() > 0) || !(rect.height() > 0)) return {0, 0};
    auto unit = [](double v) { return std::min(std::max(v, 0.0), 1.0); };
    return {unit((point.x - rect.minX()) / rect.width()), unit((rect.maxY() - point.y) / rect.height())};
}

}  // namespace capture::RecordingGeometry
