#include "BriskletCapture/Services/WindowTable.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace capture::app {

WindowTable::WindowTable(QObject* parent) : QObject(parent) {}

WindowTable::~WindowTable() {
    // Taken out first: deleting a window reports its destruction back to the table.
    std::map<std::string, QPointer<QWidget>> windows;
    windows.swap(windows_);
    onClose = nullptr;
    for (auto& [id, window] : windows) {
        if (!window) continue;
        window->removeEventFilter(this);
        disconnect(window, nullptr, this, nullptr);
        delete window.data();
    }
}

QWidget* WindowTable::standardWindow(QWidget* content, QSize size, const QString& title) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->resize(size.expandedTo(window->minimumSizeHint()));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    return window;
}

void WindowTable::fitToScreen(QWidget* window, QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame is known once the window manager has framed the window; before that, room for a
    // title bar and thin borders.
    constexpr int kTitleBarAllowance = 32, kBorderAllowance = 2;
    QMargins frame(kBorderAllowance, kTitleBarAllowance, kBorderAllowance, kBorderAllowance);
    if (window->isVisible()) {
        const QRect outer = window->frameGeometry(), inner = window->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QRect area = screen->availableGeometry();
    const QSize room = area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    if (window->layout()) window->layout()->activate();
    const QSize minimum = window->minimumSize();
    // Only a minimum the screen cannot hold is lowered; otherwise the layout keeps its own.
    if (minimum.width() > room.width() || minimum.height() > room.height())
        window->setMinimumSize(minimum.boundedTo(room));
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
    // Centred, then pulled in so that the frame around it (whose corner move() places) fits too.
    QRect inner(QPoint(0, 0), window->size());
    inner.moveCenter(area.center());
    const QSize outer = window->size().grownBy(frame);
    const int left = std::clamp(inner.left(), area.left(), std::max(area.left(), area.x() + area.width() - outer.width()));
    const int top = std::clamp(inner.top(), area.top(), std::max(area.top(), area.y() + area.height() - outer.height()));
    window->move(left, top);
}

void WindowTable::enter(const std::string& id, QWidget* window) {
    if (QWidget* old = this->window(id); old && old != window) close(id);
    window->installEventFilter(this);
    windows_[id] = window;
    // A window destroyed from elsewhere leaves no dangling entry.
    connect(window, &QObject::destroyed, this, [this, id, window] {
        auto it = windows_.find(id);
        if (it != windows_.end() && (it->second.isNull() || it->second.data() == window)) removeEntry(id);
    });
}

QWidget* WindowTable::window(const std::string& id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.data();
}

std::vector<std::string> WindowTable::ids() const {
    std::vector<std::string> ids;
    for (const auto& [id, window] : windows_)
        if (window) ids.push_back(id);
    return ids;
}

bool WindowTable::focus(const std::string& id) {
    QWidget* w = window(id);
    if (!w) return false;
    regular_ = true;
    w->show();
    w->raise();
    w->activateWindow();
    return true;
}

void WindowTable::close(const std::string& id) {
    QWidget* w = window(id);
    if (!w) return;
    w->removeEventFilter(this);
    removeEntry(id);
    w->close();
    w->deleteLater();
}

bool WindowTable::hasVisibleWindows() const {
    for (const auto& [id, window] : windows_)
        if (window && window->isVisible()) return true;
    return false;
}

bool WindowTable::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    std::string closing;
    for (const auto& [id, window] : windows_)
        if (window.data() == watched) closing = id;
    if (closing.empty()) return QObject::eventFilter(watched, event);

    // The window's own close handler runs first and may refuse (an editor asking about unsaved
    // changes): only a close it accepts takes the window out of the table.
    QPointer<QWidget> window = windows_[closing];
    window->removeEventFilter(this);
    QCoreApplication::sendEvent(window, event);
    if (!window) {
        removeEntry(closing);
        return true;
    }
    if (!event->isAccepted()) {
        window->installEventFilter(this);
        return true;
    }
    window->deleteLater();
    if (this->window(closing) == window) removeEntry(closing);
    return true;
}

void WindowTable::removeEntry(const std::string& id) {
    if (windows_.erase(id) == 0) return;
    if (onClose) onClose(id);
    emit windowClosed(id);
    if (ids().empty()) regular_ = false;
}

}  // namespace capture::app
