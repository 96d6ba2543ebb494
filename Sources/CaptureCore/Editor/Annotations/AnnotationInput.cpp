#include "CaptureCore/Editor/Annotations/AnnotationInput.h"

#include <algorithm>
#include <cmath>

namespace capture::AnnotationInput {

namespace {

bool finite(double v) { return std::isfinite(v); }
bool finite(Point p) { return finite(p.x) && finite(p.y); }
bool finite(const Rect& r) {
    return finite(r.origin.x) && finite(r.origin.y) && finite(r.size.width) && finite(r.size.height);
}
bool finite(const RGBA& c) { return finite(c.r) && finite(c.g) && finite(c.b) && finite(c.a); }

bool finite(const AnnotationStyle& s) {
    return finite(s.color) && (!s.fill || finite(*s.fill)) && finite(s.width) && finite(s.cornerRadius) &&
           finite(s.opacity) && finite(s.fontSize) && finite(s.strength);
}

double clampExtent(double v) { return std::clamp(v, -kMaxExtent, kMaxExtent); }
Point clampPoint(Point p) { return {clampExtent(p.x), clampExtent(p.y)}; }

size_t pointCount(const Json& item) {
    if (!item.is_object()) return 0;
    auto it = item.find("points");
    return it != item.end() && it->is_array() ? it->size() : 0;
}

}  // namespace

bool withinLimits(const Json& list, const Limits& limits) {
    if (!list.is_array() || list.size() > limits.maxItems) return false;
    size_t total = 0;
    for (const Json& item : list) {
        const size_t n = pointCount(item);
        if (n > limits.maxPointsPerItem) return false;
        total += n;
        if (total > limits.maxTotalPoints) return false;
    }
    return true;
}

bool withinLimits(const AnnotationDocument& document, const Limits& limits) {
    if (document.annotations.size() > limits.maxItems) return false;
    size_t total = 0;
    for (const Annotation& item : document.annotations) {
        if (item.points.size() > limits.maxPointsPerItem) return false;
        total += item.points.size();
        if (total > limits.maxTotalPoints) return false;
    }
    return true;
}

bool sanitize(Annotation& a) {
    if (!finite(a.rect) || !finite(a.rotation) || !finite(a.style)) return false;
    if (a.control && !finite(*a.control)) return false;
    for (const Point& p : a.points)
        if (!finite(p)) return false;

    Rect r = a.rect.standardized();
    const double x = clampExtent(r.minX()), y = clampExtent(r.minY());
    a.rect = Rect(x, y, std::min(r.width(), kMaxExtent - x), std::min(r.height(), kMaxExtent - y));
    for (Point& p : a.points) p = clampPoint(p);
    if (a.control) a.control = clampPoint(*a.control);
    a.rotation = std::fmod(a.rotation, 360.0);

    AnnotationStyle& s = a.style;
    s.fontSize = std::clamp(s.fontSize, kMinFontSize, kMaxFontSize);
    s.width = std::clamp(s.width, 0.0, kMaxWidth);
    s.strength = std::clamp(s.strength, 0.0, kMaxStrength);
    s.cornerRadius = std::clamp(s.cornerRadius, 0.0, kMaxExtent);
    s.opacity = std::clamp(s.opacity, 0.0, 1.0);
    return true;
}

bool sanitize(AnnotationDocument& d) {
    if (!finite(d.imageSize.width) || !finite(d.imageSize.height) || !(d.imageSize.width > 0) ||
        !(d.imageSize.height > 0) || d.imageSize.width > kMaxExtent || d.imageSize.height > kMaxExtent)
        return false;
    if (!finite(d.scale) || d.scale > kMaxScale) return false;
    if (d.crop && !finite(*d.crop)) return false;
    if (!finite(d.spotlightDim)) return false;
    const Backdrop& b = d.backdrop;
    if (!finite(b.color) || !finite(b.padding) || !finite(b.inset) || !finite(b.borderOpacity) ||
        !finite(b.shadow) || !finite(b.cornerRadius))
        return false;
    if (b.aspect && (!finite(b.aspect->width) || !finite(b.aspect->height))) return false;
    d.backdrop.padding = std::clamp(b.padding, -kMaxExtent, kMaxExtent);
    d.backdrop.inset = std::clamp(b.inset, -kMaxExtent, kMaxExtent);
    const ImageAdjustments& j = d.adjustments;
    if (!finite(j.intensity) || !finite(j.exposure) || !finite(j.contrast) || !finite(j.saturation) ||
        !finite(j.temperature) || !finite(j.sharpness))
        return false;
    const Watermark& w = d.watermark;
    if (!finite(w.opacity) || !finite(w.size) || !finite(w.rotation) || !finite(w.color)) return false;
    d.watermark.size = std::clamp(w.size, 0.0, kMaxFontSize);
    std::erase_if(d.annotations, [](Annotation& a) { return !sanitize(a); });
    return true;
}

}  // namespace capture::AnnotationInput
