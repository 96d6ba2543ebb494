#pragma once
// The drag handle of the editor's bottom bar: dragged more than 3 points, it writes a temporary
// PNG of the edited picture (EditorModel::temporaryExport) and drags that file to another
// application as text/uri-list, offering a copy only, with a preview at most 96 points on a side
// centred on the pointer. After a drop the model's drag end runs on the next turn of the event
// loop (by default the session is kept and the window closes).
//
// A press moves at most one drag: past the threshold, or after a failed export ("내보낼 이미지를
// 만들지 못했어요." in the status message), further movement does nothing until the next press.
// Our own windows refuse the drop (isOwnDrag, OwnDropRefusal), so the picture never lands in this
// application.
//
// Thread: main.
//
// Usage: bottomBar->setDragHandle(new EditorDragHandle(model));   // 34 × 24 by sizeHint()

#include <QAbstractButton>
#include <QImage>
#include <QPointF>
#include <functional>
#include <memory>
#include <optional>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/Url.h"

class QDrag;
class QDropEvent;

namespace capture::app {

// What the drag handle uses; every null member takes the desktop's own.
struct EditorDragServices {
    // Runs the drag offering these actions and answers its final action; null: QDrag::exec
    // (a nested event loop on X11). Tests replace it.
    std::function<Qt::DropAction(QDrag&, Qt::DropActions offered)> runDrag;
};

class EditorDragHandle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kThreshold = 3;
    static constexpr double kPreviewSide = 96;
    static constexpr const char* kToolTip = "끌어서 다른 앱이나 파일 관리자에 놓기";
    static constexpr const char* kAccessibleName = "끌어서 내보내기";
    static constexpr const char* kExportFailedMessage = "내보낼 이미지를 만들지 못했어요.";

    using Services = EditorDragServices;

    EditorDragHandle(std::shared_ptr<EditorModel> model, Services services = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The preview's size for a picture: 96 points on its longer side, its aspect kept; square
    // when the picture has no height.
    static QSizeF previewSize(const QSize& picture);
    // A drag this application started from an editor's handle; our drop targets refuse it.
    // (QDragEnterEvent and QDragMoveEvent are drop events too.)
    static bool isOwnDrag(const QDropEvent& event);

    // The preview of the last drag started here (for tests and the accessibility of the drag).
    const QImage& lastPreview() const { return lastPreview_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();

    std::shared_ptr<EditorModel> model_;
    Services services_;
    std::optional<QPointF> downPoint_;
    QImage lastPreview_;
};

// Refuses every drop of an editor's handle on this application's own widgets (a text field would
// otherwise take the file's path as text): installed once on the application, it answers the
// drag's enter, move and drop events before any widget sees them. Thread: main.
//
// Usage: OwnDropRefusal refusal; app.installEventFilter(&refusal);
class OwnDropRefusal : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace capture::app
