#pragma once
// Two made-up screens of different heights for the chrome's tests, and mouse events at global
// points sent to a panel's view as the window system would.

#include <QApplication>
#include <QMouseEvent>
#include <memory>

#include "BriskletCapture/Recording/Chrome/RecordingPanel.h"
#include "BriskletCapture/Recording/Chrome/RecordingScreens.h"
#include "Support/FakeScreenLocator.h"

namespace capture::test {

// Qt: main 1000 × 800 at (0, 0), second 800 × 600 to its right, top edges level.
// Global (y up): main (0, 0, 1000, 800), second (1000, 200, 800, 600); union (0, 0, 1800, 800).
inline std::shared_ptr<FakeScreenLocator> twoScreens() {
    auto locator = std::make_shared<FakeScreenLocator>();
    app::ScreenArea main{QRect(0, 0, 1000, 800), QRect(0, 30, 1000, 770)};
    app::ScreenArea second{QRect(1000, 0, 800, 600), QRect(1000, 0, 800, 600)};
    locator->list = {main, second};
    locator->main = main;
    return locator;
}

// A mouse event at a global point, delivered to `widget` (inside a panel of `screens`).
inline void mouse(QWidget* widget, QEvent::Type type, const app::RecordingScreens& screens, Point global,
                  Qt::MouseButtons held = Qt::LeftButton) {
    const QPointF qt = screens.toQt(global);
    const QPointF local = widget->mapFromGlobal(qt);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, qt, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace capture::test
