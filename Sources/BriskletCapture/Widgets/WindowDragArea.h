#pragma once
// Dragging the empty background of a panel moves its window: the window manager's own move
// where there is one and the window is managed (so it snaps and keeps to the screen), else by
// following the pointer. Any
// panel installs it on its background widget; presses that a child control takes never reach it.
//
//   new WindowDragArea(background);   // owned by the widget
//
// Thread: main.

#include <QObject>
#include <QPoint>

class QWidget;

namespace capture::app {

class WindowDragArea : public QObject {
public:
    explicit WindowDragArea(QWidget* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* area_;
    bool following_ = false;
    QPoint grab_;  // pointer minus window origin, global
};

}  // namespace capture::app
