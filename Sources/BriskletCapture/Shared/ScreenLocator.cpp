#include "BriskletCapture/Shared/ScreenLocator.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace capture::app {

std::optional<ScreenArea> ScreenLocator::screenUnderPointer() const {
    const QPoint pointer = pointerPosition();
    for (const ScreenArea& s : screens())
        if (s.frame.contains(pointer)) return s;
    return mainScreen();
}

QPoint QtScreenLocator::pointerPosition() const {
    return QCursor::pos();
}

std::vector<ScreenArea> QtScreenLocator::screens() const {
    std::vector<ScreenArea> out;
    for (QScreen* s : QGuiApplication::screens()) out.push_back({s->geometry(), s->availableGeometry()});
    return out;
}

std::optional<ScreenArea> QtScreenLocator::mainScreen() const {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    return ScreenArea{s->geometry(), s->availableGeometry()};
}

}  // namespace capture::app
