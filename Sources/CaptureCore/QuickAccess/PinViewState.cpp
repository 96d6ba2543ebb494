#include "CaptureCore/QuickAccess/PinViewState.h"

#include <algorithm>
#include <cmath>

#include "CaptureCore/QuickAccess/PinGeometry.h"

namespace capture {

double PinViewState::clamp(double zoom) {
    if (!std::isfinite(zoom)) return zoom > 0 ? maximumZoom : minimumZoom;
    return PinGeometry::clampZoom(zoom);
}

void PinViewState::setZoom(double zoom) {
    zoom_ = clamp(zoom);
    pan_ = {};
}

void PinViewState::zoomBy(double factor) {
    setZoom(zoom_ * factor);
}

bool PinViewState::magnify(double magnification) {
    if (locked) return false;
    zoomBy(1 + magnification);
    return true;
}

bool PinViewState::scroll(double dx, double dy, bool zoomModifier, Size bounds) {
    if (locked) return false;
    if (zoomModifier) {
        zoomBy(dy > 0 ? 1.1 : 0.9);
        return true;
    }
    const double maxX = std::max(0.0, (image_.width * zoom_ - bounds.width) / 2);
    const double maxY = std::max(0.0, (image_.height * zoom_ - bounds.height) / 2);
    pan_.x = std::clamp(pan_.x + dx, -maxX, maxX);
    pan_.y = std::clamp(pan_.y - dy, -maxY, maxY);
    return false;
}

void PinViewState::fit(Size view) {
    const double sx = view.width / std::max(image_.width, 1.0);
    const double sy = view.height / std::max(image_.height, 1.0);
    zoom_ = clamp(std::min({sx, sy, 1.0}));
}

void PinViewState::sync(Size bounds) {
    if (!(bounds.width > 0) || !(bounds.height > 0) || !(image_.width > 0) || !(image_.height > 0)) return;
    setZoom(std::min(bounds.height / image_.height, bounds.width / image_.width));
}

Rect PinViewState::imageRect(Size bounds) const {
    const double w = image_.width * zoom_, h = image_.height * zoom_;
    // The pan is y up; the view's coordinates run down.
    const double cx = bounds.width / 2 + pan_.x, cy = bounds.height / 2 - pan_.y;
    return {cx - w / 2, cy - h / 2, w, h};
}

PinViewState::Controls PinViewState::layout(Size bounds) {
    const double W = bounds.width, H = bounds.height;
    Controls c;
    c.close = {8, 8, 24, 24};
    c.zoomLabel = {36, 10, 46, 20};
    c.lock = {W - 32, 8, 24, 24};
    c.copy = {8, H - 32, 24, 24};
    c.edit = {36, H - 32, 24, 24};
    c.handle = {W / 2 - 20, H - 30, 40, 20};
    c.showsCopyAndEdit = !(W < bottomControlsFrom);
    return c;
}

bool PinViewState::onHandle(Point p, Size bounds) {
    const Rect grown = layout(bounds).handle.insetBy(-handleSlop, -handleSlop);
    // Closed on every edge: a press exactly on the grown edge still counts.
    return p.x >= grown.minX() && p.x <= grown.maxX() && p.y >= grown.minY() && p.y <= grown.maxY();
}

bool PinViewState::sameZoom(double a, double b) {
    return std::fabs(a - b) < 0.001;
}

std::vector<double> PinViewState::zoomChoices(double current) {
    std::vector<double> values(PinGeometry::zoomPresets.begin(), PinGeometry::zoomPresets.end());
    if (std::none_of(values.begin(), values.end(), [&](double v) { return sameZoom(v, current); })) {
        values.push_back(current);
        std::sort(values.begin(), values.end());
    }
    return values;
}

std::string PinViewState::percent(double value) {
    return std::to_string(static_cast<long long>(std::round(value * 100))) + "%";
}

}  // namespace capture
