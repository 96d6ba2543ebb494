#include "BriskletCapture/Widgets/WindowDragArea.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace capture::app {

WindowDragArea::WindowDragArea(QWidget* area) : QObject(area), area_(area) {
    area->installEventFilter(this);
}

bool WindowDragArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched != area_) return false;
    QWidget* window = area_->window();
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return false;
            QWindow* handle = window->windowHandle();
            // No window manager moves a window it does not manage.
            const bool managed = !(window->windowFlags() & Qt::X11BypassWindowManagerHint);
            if (managed && handle && handle->startSystemMove()) return true;
            following_ = true;
            grab_ = e->globalPosition().toPoint() - window->pos();
            return true;
        }
        case QEvent::MouseMove: {
            if (!following_) return false;
            auto* e = static_cast<QMouseEvent*>(event);
            window->move(e->globalPosition().toPoint() - grab_);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!following_) return false;
            following_ = false;
            return true;
        default:
            return false;
    }
}

}  // namespace capture::app
