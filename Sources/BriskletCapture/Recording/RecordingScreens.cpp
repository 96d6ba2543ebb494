#include "BriskletCapture/Recording/RecordingScreens.h"

#include "CaptureCore/Recording/RecordingGeometry.h"

namespace capture::app {

RecordingScreens::RecordingScreens(std::shared_ptr<ScreenLocator> locator)
    : locator_(locator ? std::move(locator) : std::make_shared<QtScreenLocator>()) {}

std::shared_ptr<const RecordingScreens> RecordingScreens::shared() {
    static const auto screens = std::make_shared<const RecordingScreens>();
    return screens;
}

double RecordingScreens::flipLine() const {
    if (auto main = locator_->mainScreen()) return main->frame.y() + main->frame.height();
    const auto list = locator_->screens();
    return list.empty() ? 0 : list.front().frame.y() + list.front().frame.height();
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

QRectF RecordingScreens::toQt(const Rect& global) const {
    const Rect r = global.standardized();
    return QRectF(r.minX(), flipLine() - r.maxY(), r.width(), r.height());
}

QPointF RecordingScreens::toQt(Point global) const {
    return QPointF(global.x, flipLine() - global.y);
}

Point RecordingScreens::toGlobal(QPointF qt) const {
    return Point{qt.x(), flipLine() - qt.y()};
}

Rect RecordingScreens::toGlobal(const QRectF& qt) const {
    const QRectF r = qt.normalized();
    return Rect(r.x(), flipLine() - r.y() - r.height(), r.width(), r.height());
}

}  // namespace capture::app
