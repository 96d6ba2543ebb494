#include "BriskletCapture/Services/ScreenLocator.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace capture::app {

std::optional<ScreenArea> ScreenLocator::screenUnderPointer() const {
    const QPoint pointer = pointerPosition();
    for (const ScreenArea& s : screens())
        if (s.frame.contains(pointer)) return s;
    return mainScreen();
}

platform::ScreenGeometry ScreenLocator::space() const {
    std::vector<ScreenArea> list = screens();
    if (const std::optional<ScreenArea> main = mainScreen()) {
        auto it = std::find_if(list.begin(), list.end(), [&](const ScreenArea& s) { return s.frame == main->frame; });
        if (it != list.end()) list.erase(it);
        list.insert(list.begin(), *main);
    }
    std::vector<platform::ScreenGeometry::Monitor> monitors;
    // Qt keeps each screen's top-left corner at its pixel position and divides only its size.
    for (const ScreenArea& s : list)
        monitors.push_back({Rect(s.frame.x(), s.frame.y(), s.frame.width() * s.scale, s.frame.height() * s.scale),
                            s.scale});
    return platform::ScreenGeometry(std::move(monitors));
}

QPoint QtScreenLocator::pointerPosition() const {
    return QCursor::pos();
}

std::vector<ScreenArea> QtScreenLocator::screens() const {
    std::vector<ScreenArea> out;
    for (QScreen* s : QGuiApplication::screens())
        out.push_back({s->geometry(), s->availableGeometry(), s->devicePixelRatio()});
    return out;
}

std::optional<ScreenArea> QtScreenLocator::mainScreen() const {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    return ScreenArea{s->geometry(), s->availableGeometry(), s->devicePixelRatio()};
}

}  // namespace capture::app
