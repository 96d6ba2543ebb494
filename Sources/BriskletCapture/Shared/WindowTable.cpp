#include "BriskletCapture/Shared/WindowTable.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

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
