// The canvas's key, shortcut and right-click events, handed to its keyboard and context menu.
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextDocument>
#include <QTextEdit>

#include "BriskletCapture/Editor/Canvas/EditorCanvasKeyboard.h"
#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"
#include "BriskletCapture/Editor/Canvas/EditorContextMenu.h"

namespace capture::app {

class EditorCanvasView::Keys : public EditorKeyboardCanvas {
public:
    explicit Keys(EditorCanvasView& view) : view_(view) {}

    bool drawingNewAnnotation() const override { return view_.drag_.kind == DragKind::create; }
    void cancelDrawing() override { view_.drag_ = Drag{}; }
    bool spaceDown() const override { return view_.spaceDown(); }
    void setSpaceDown(bool down) override {
        view_.setSpaceDown(down);
        if (down) {
            view_.setCursor(Qt::OpenHandCursor);
        } else {
            view_.invalidateCursors();
            view_.applyToolCursor(view_.pointer());
        }
    }
    bool textEditing() const override { return view_.isTextEditing(); }
    bool textCanUndo() const override {
        QTextEdit* text = view_.textView();
        return text && text->document()->isUndoAvailable();
    }
    bool textCanRedo() const override {
        QTextEdit* text = view_.textView();
        return text && text->document()->isRedoAvailable();
    }
    void textUndo() override {
        if (QTextEdit* text = view_.textView()) text->undo();
    }
    void textRedo() override {
        if (QTextEdit* text = view_.textView()) text->redo();
    }
    void beginTextEditing(const Annotation& existing, Point at) override { view_.beginTextEditing(&existing, at); }
    void redraw() override { view_.redraw(); }
    Point documentPoint(const QPointF& widget) const override {
        return view_.documentPoint(view_.viewFromWidget(widget));
    }
    double zoomValue() const override { return view_.zoomValue(); }

private:
    EditorCanvasView& view_;
};

void EditorCanvasView::installKeyboard() {
    keys_ = std::make_shared<Keys>(*this);
    keyboard_ = new EditorCanvasKeyboard(model_, *keys_, this);
}

void EditorCanvasView::removeKeyboard() {
    // Before keys_ goes with the members: the keyboard reaches the canvas through it.
    delete keyboard_;
    keyboard_ = nullptr;
}

bool EditorCanvasView::shortcutOverride(QKeyEvent* event) { return keyboard_->shortcutOverride(*event); }

void EditorCanvasView::keyPressEvent(QKeyEvent* event) {
    if (!keyboard_->keyPress(*event)) QWidget::keyPressEvent(event);
}

void EditorCanvasView::keyReleaseEvent(QKeyEvent* event) {
    if (!keyboard_->keyRelease(*event)) QWidget::keyReleaseEvent(event);
}

void EditorCanvasView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu takes the pointer: the release of a drag under way would never come back here.
    endOpenGesture();
    std::unique_ptr<QMenu> menu = EditorContextMenu::build(*keyboard_, event->pos(), this);
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
    event->accept();
}

}  // namespace capture::app
