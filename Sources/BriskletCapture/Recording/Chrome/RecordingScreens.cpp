#include "BriskletCapture/Recording/Chrome/RecordingScreens.h"

#include "CaptureCore/Recording/RecordingGeometry.h"

namespace capture::app {

RecordingScreens::RecordingScreens(std::shared_ptr<ScreenLocator> locator)
    : locator_(locator ? std::move(locator) : std::make_shared<QtScreenLocator>()) {}

std::shared_ptr<const RecordingScreens> RecordingScreens::shared() {
    static const auto screens = std::make_shared<const RecordingScreens>();
    return screens;
}

std::vector<RecordingScreens::Screen> RecordingScreens::screens() const {
    std::vector<Screen> out;
    for (const ScreenArea& area : locator_->screens())
        out.push_back({toGlobal(QRectF(area.frame)), toGlobal(QRectF(area.visibleFrame)), area.frame});
    return out;
}

std::vector<Rect> RecordingScreens::frames() const {
    std::vector<Rect> out;
    for (const Screen& s : screens()) out.push_back(s.frame);
    return out;
}

std::vector<Rect> RecordingScreens::visibleFrames() const {
    std::vector<Rect> out;
    for (const Screen& s : screens()) out.push_back(s.visibleFrame);
    return out;
}

std::optional<RecordingScreens::Screen> RecordingScreens::main() const {
    auto main = locator_->mainScreen();
    if (!main) return std::nullopt;
    return Screen{toGlobal(QRectF(main->frame)), toGlobal(QRectF(main->visibleFrame)), main->frame};
}

Rect RecordingScreens::bounds() const {
    return RecordingGeometry::unionOf(frames());
}

namespace {
QRectF qRect(const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }
}  // namespace

QRectF RecordingScreens::toQt(const Rect& global) const {
    return qRect(locator_->space().fromGlobal(global.standardized()));
}

QRectF RecordingScreens::toQt(const Rect& global, QPointF on) const {
    const platform::ScreenGeometry space = locator_->space();
    const std::optional<size_t> screen = space.monitorAtQt(Point{on.x(), on.y()});
    return qRect(screen ? space.fromGlobal(global.standardized(), *screen) : space.fromGlobal(global.standardized()));
}

QPointF RecordingScreens::toQt(Point global) const {
    const Point p = locator_->space().fromGlobal(global);
    return QPointF(p.x, p.y);
}

QPointF RecordingScreens::toQt(Point global, QPointF on) const {
    const QRectF r = toQt(Rect(global.x, global.y, 0, 0), on);
    return r.topLeft();
}

Point RecordingScreens::toGlobal(QPointF qt) const {
    return locator_->space().toGlobal(Point{qt.x(), qt.y()});
}

Rect RecordingScreens::toGlobal(const QRectF& qt) const {
    const QRectF r = qt.normalized();
    return locator_->space().toGlobal(Rect(r.x(), r.y(), r.width(), r.height()));
}

}  // namespace capture::app
