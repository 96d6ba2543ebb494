#include "BriskletCapture/Capture/ElementProbe.h"

#include <cmath>
#include <mutex>

#include "Platform/AtSpiElementLocator.h"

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

std::optional<Rect> rect(int32_t pid, Point point, double mainHeight, const Rect& within) {
    if (within.isEmpty() || !std::isfinite(mainHeight)) return std::nullopt;
    // The bus works in single precision on the other platforms; the same rounding keeps a point on
    // an element's edge on the same side everywhere.
    Point busPoint{double(float(point.x)), double(float(mainHeight - point.y))};
    Rect window = within.standardized();
    Rect busWindow(window.minX(), mainHeight - window.maxY(), window.width(), window.height());
    std::optional<Rect> extents = locator()->elementAt(pid, busPoint, busWindow, kMessagingTimeout);
    if (!extents) return std::nullopt;
    double width = extents->size.width, height = extents->size.height;
    if (!(width >= kMinimumSide) || !(height >= kMinimumSide)) return std::nullopt;
    if (!std::isfinite(extents->origin.x) || !std::isfinite(extents->origin.y)) return std::nullopt;
    Rect element(extents->origin.x, mainHeight - extents->origin.y - height, width, height);
    Rect clipped = element.intersection(window);
    if (clipped.isEmpty()) return std::nullopt;
    if (area(clipped) < kMaximumWindowShare * area(window)) return clipped;
    return std::nullopt;
}

}  // namespace capture::app::ElementProbe
