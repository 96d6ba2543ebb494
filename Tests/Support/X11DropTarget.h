#pragma once
// A window of the test process that accepts dropped files (text/uri-list) and remembers what
// arrived: what an outside program's drop target sees of a drag the application starts. Its
// event loop answers the drag protocol, so the test keeps Qt's events running while it drags.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace capture::test {

class DropTarget : public QWidget {
public:
    DropTarget(const QString& title, const QRect& frame) {
        setAcceptDrops(true);
        setWindowTitle(title);
        setGeometry(frame);
    }
    QList<QUrl> urls;
    Qt::DropActions offered;
    Qt::DropAction action = Qt::IgnoreAction;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        urls = event->mimeData()->urls();
        offered = event->possibleActions();
        action = event->proposedAction();
        event->acceptProposedAction();
    }
};

}  // namespace capture::test
