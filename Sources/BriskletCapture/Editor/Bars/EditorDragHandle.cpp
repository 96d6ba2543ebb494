#include "BriskletCapture/Editor/Bars/EditorDragHandle.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "Platform/Qt/QtImage.h"

namespace capture::app {

EditorDragHandle::EditorDragHandle(std::shared_ptr<EditorModel> model, Services services, QWidget* parent)
    : QAbstractButton(parent), model_(std::move(model)), services_(std::move(services)) {
    if (!services_.runDrag) services_.runDrag = [](QDrag& drag, Qt::DropActions offered) { return drag.exec(offered, Qt::CopyAction); };
    setToolTip(QString::fromUtf8(kToolTip));
    setAccessibleName(QString::fromUtf8(kAccessibleName));
    setCursor(Qt::OpenHandCursor);
    // A drag has no keyboard form; the window's copy and save commands are its keys.
    setFocusPolicy(Qt::NoFocus);
    setProperty("pointerOnly", true);
}

// The bottom bar frames the handle to 34 × 24 points.
QSize EditorDragHandle::sizeHint() const { return {34, 24}; }

QSizeF EditorDragHandle::previewSize(const QSize& picture) {
    const double ratio = picture.height() > 0 ? double(picture.width()) / double(picture.height()) : 1.0;
    if (ratio >= 1) return {kPreviewSide, kPreviewSide / ratio};
    return {kPreviewSide * ratio, kPreviewSide};
}

bool EditorDragHandle::isOwnDrag(const QDropEvent& event) {
    return qobject_cast<const EditorDragHandle*>(event.source()) != nullptr;
}

bool OwnDropRefusal::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!EditorDragHandle::isOwnDrag(*drop)) break;
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void EditorDragHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = Theme::accent();
    fill.setAlphaF(0.14);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, fill);
    // The symbol in the accent colour, at 13 points, centred.
    const QPixmap symbol = SymbolIcons::pixmap("hand.draw", 15, Theme::accent(), devicePixelRatioF());
    if (symbol.isNull()) return;
    const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    p.drawPixmap(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), symbol, QRectF(symbol.rect()));
}

void EditorDragHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    downPoint_ = event->position();
    event->accept();
}

void EditorDragHandle::mouseReleaseEvent(QMouseEvent* event) {
    downPoint_.reset();
    event->accept();
}

void EditorDragHandle::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!downPoint_) return;
    const QPointF d = event->position() - *downPoint_;
    if (std::hypot(d.x(), d.y()) <= kThreshold) return;
    downPoint_.reset();
    startDrag();
}

void EditorDragHandle::startDrag() {
    // The picture is rendered once: written for the drop, and shrunk for the preview.
    const Image image = model_->renderImage();
    const std::optional<Url> file =
        image.isNull() ? std::nullopt : EditorTemporary::write(image, model_->editedName(), model_->doc().scale);
    if (!file) {
        model_->setMessage(kExportFailedMessage);
        return;
    }
    const QString path = QString::fromStdString(file->path());
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});

    const double dpr = devicePixelRatioF();
    const QImage picture = platform::toQImage(image);
    const QSizeF size = previewSize(picture.size());
    QPixmap preview;
    if (!picture.isNull()) {
        const QSize pixels(std::max(1, int(std::lround(size.width() * dpr))), std::max(1, int(std::lround(size.height() * dpr))));
        preview = QPixmap::fromImage(picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        preview.setDevicePixelRatio(dpr);
    }
    lastPreview_ = preview.toImage();

    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(data);
    if (!preview.isNull()) {
        drag->setPixmap(preview);
        drag->setHotSpot(QPoint(int(size.width() / 2), int(size.height() / 2)));
    }
    const Qt::DropAction action = services_.runDrag(*drag, Qt::CopyAction);
    if (drag) drag->deleteLater();
    const bool dropped = action != Qt::IgnoreAction;
    // The model hears of the end once the drag has finished reporting; by then the window (and
    // this handle) may be gone.
    QPointer<EditorDragHandle> self(this);
    QTimer::singleShot(0, this, [self, dropped] {
        if (self) self->model_->dragEnded(dropped);
    });
}

}  // namespace capture::app
