#pragma once
// The canvas's right-click menu and the window's Edit menu, both over the canvas's keyboard
// (which holds the model and reaches the canvas).
//
// The context menu first selects what lies under the pointer (EditorCanvasKeyboard::
// selectForContextMenu), then offers the entries of that selection: with items selected copy, cut,
// duplicate, delete and the four arrange steps; with none "이미지 복사"; always "글자 추출" and
// "붙여넣기". Each entry holds the keyboard weakly and does nothing once the canvas is gone.
//
// The Edit menu ("편집") is meant for the editor window's own menu bar. Its actions go to the
// window's focused text field when one has the focus (the inline text editor, a field of the side
// panel), as they would to a first responder, and to the canvas otherwise; undo and redo follow
// what can be undone whenever the menu opens and whenever the model changes.
//
// Thread: main.
//
// Usage: void contextMenuEvent(QContextMenuEvent* e) override {
//            EditorContextMenu::build(*keyboard_, e->pos(), this)->exec(e->globalPos()); }
//        menuBar->addMenu(EditorEditMenu::create(canvas->keyboard(), menuBar));

#include <QPointF>
#include <memory>

#include "BriskletCapture/Editor/Canvas/EditorCanvasKeyboard.h"

class QMenu;
class QWidget;

namespace capture::app {

namespace EditorContextMenu {

inline constexpr const char* kDuplicateTitle = "복제";

// A new menu (deleted when closed if shown with exec() or popup()); the caller owns it.
std::unique_ptr<QMenu> build(EditorCanvasKeyboard& keyboard, const QPointF& viewPosition,
                             QWidget* parent = nullptr);

}  // namespace EditorContextMenu

namespace EditorEditMenu {

// The "편집" menu, owned by `parent` (the menu bar). Its actions stop working, and are disabled,
// once the keyboard (the canvas) is gone.
QMenu* create(EditorCanvasKeyboard& keyboard, QWidget* parent);

}  // namespace EditorEditMenu

}  // namespace capture::app
