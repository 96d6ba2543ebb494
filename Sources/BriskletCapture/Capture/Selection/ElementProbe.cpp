#include "BriskletCapture/Capture/Selection/ElementProbe.h"

#include <cmath>
#include <mutex>

#include "Platform/Desktop/AtSpiElementLocator.h"

namespace capture::app::ElementProbe {

namespace {

std::mutex& locatorMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<platform::ElementLocator>& installed() {
    static std::shared_ptr<platform::ElementLocator> locator;
    return locator;
}

std::shared_ptr<platform::ElementLocator> locator() {
    std::lock_guard lock(locatorMutex());
    if (!installed()) installed() = platform::AtSpiElementLocator::shared();
    return installed();
}

double area(const Rect& r) {
    return r.width() * r.height();
}

}  // namespace

void setLocator(std::shared_ptr<platform::ElementLocator> replacement) {
    std::lock_guard lock(locatorMutex());
    installed() = std::move(replacement);
}

std::optional<Rect> rect(int32_t pid, Point point, const platform::ScreenGeometry& space,
                         const Rect& within) {
    if (within.isEmpty() || !std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    // Through the display under the point: its pixel, not the primary display's.
    const Rect pixel = space.pixelsFromGlobal(Rect(point.x, point.y, 0, 0));
    // The bus works in single precision on the other platforms; the same rounding keeps a point on
    // an element's edge on the same side everywhere.
    Point busPoint{double(float(pixel.minX())), double(float(pixel.minY()))};
    Rect window = within.standardized();
    Rect busWindow = space.pixelsFromGlobal(window);
    std::optional<Rect> extents = locator()->elementAt(pid, busPoint, busWindow, kMessagingTimeout);
    if (!extents) return std::nullopt;
    if (!std::isfinite(extents->origin.x) || !std::isfinite(extents->origin.y) ||
        !std::isfinite(extents->size.width) || !std::isfinite(extents->size.height))
        return std::nullopt;
    if (!(extents->size.width > 0) || !(extents->size.height > 0)) return std::nullopt;
    // Through the display under the element's centre.
    Rect element = space.globalFromPixels(*extents);
    if (!(element.width() >= kMinimumSide) || !(element.height() >= kMinimumSide)) return std::nullopt;
    Rect clipped = element.intersection(window);
    if (clipped.isEmpty()) return std::nullopt;
    if (area(clipped) < kMaximumWindowShare * area(window)) return clipped;
    return std::nullopt;
}

}  // namespace capture::app::ElementProbe
