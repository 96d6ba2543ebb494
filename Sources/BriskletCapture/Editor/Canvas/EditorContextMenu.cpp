#include "BriskletCapture/Editor/Canvas/EditorContextMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <functional>


namespace capture::app {

namespace {

using Arrange = AnnotationDocument::Arrange;

void addEntry(QMenu& menu, const char* title, QPointer<EditorCanvasKeyboard> keyboard,
              std::function<void(EditorModel&)> run) {
    QAction* action = menu.addAction(QString::fromUtf8(title));
    QObject::connect(action, &QAction::triggered, &menu, [keyboard, run = std::move(run)] {
        if (keyboard) run(keyboard->model());
    });
}

}  // namespace

std::unique_ptr<QMenu> EditorContextMenu::build(EditorCanvasKeyboard& keyboard, const QPointF& viewPosition,
                                                QWidget* parent) {
    keyboard.selectForContextMenu(viewPosition);
    const bool selected = !keyboard.model().selection().empty();
    auto menu = std::make_unique<QMenu>(parent);
    QPointer<EditorCanvasKeyboard> k(&keyboard);
    addEntry(*menu, "글자 추출", k, [](EditorModel& m) { m.extractText(); });
    menu->addSeparator();
    if (selected) {
        addEntry(*menu, "복사", k, [](EditorModel& m) { m.copySelection(); });
        addEntry(*menu, "잘라내기", k, [](EditorModel& m) {
            if (m.selection().empty()) return;
            m.copySelection();
            m.deleteSelection();
        });
        addEntry(*menu, kDuplicateTitle, k, [](EditorModel& m) { m.duplicateSelection(); });
        addEntry(*menu, "삭제", k, [](EditorModel& m) { m.deleteSelection(); });
        menu->addSeparator();
        addEntry(*menu, "맨 앞으로", k, [](EditorModel& m) { m.arrange(Arrange::front); });
        addEntry(*menu, "앞으로", k, [](EditorModel& m) { m.arrange(Arrange::forward); });
        addEntry(*menu, "뒤로", k, [](EditorModel& m) { m.arrange(Arrange::backward); });
        addEntry(*menu, "맨 뒤로", k, [](EditorModel& m) { m.arrange(Arrange::back); });
    } else {
        addEntry(*menu, "이미지 복사", k, [](EditorModel& m) { m.copyImage(); });
    }
    addEntry(*menu, "붙여넣기", k, [](EditorModel& m) { m.paste(); });
    return menu;
}

namespace {

// The focused text field of the keyboard's window, which takes the Edit actions before the canvas.
QWidget* focusedTextField(const QObject* keyboard) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return nullptr;
    const auto* canvas = qobject_cast<const QWidget*>(keyboard->parent());
    if (canvas && focus->window() != canvas->window()) return nullptr;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
        return focus;
    return nullptr;
}

bool fieldCan(QWidget* field, EditorEditAction action) {
    const bool undo = action == EditorEditAction::undo;
    if (auto* line = qobject_cast<QLineEdit*>(field)) return undo ? line->isUndoAvailable() : line->isRedoAvailable();
    if (auto* text = qobject_cast<QTextEdit*>(field))
        return undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return undo ? plain->document()->isUndoAvailable() : plain->document()->isRedoAvailable();
    return false;
}

const char* fieldSlot(EditorEditAction action) {
    switch (action) {
        case EditorEditAction::undo: return "undo";
        case EditorEditAction::redo: return "redo";
        case EditorEditAction::cut: return "cut";
        case EditorEditAction::copy: return "copy";
        case EditorEditAction::paste: return "paste";
        case EditorEditAction::selectAll: return "selectAll";
        case EditorEditAction::deleteSelection: return nullptr;
    }
    return nullptr;
}

}  // namespace

QMenu* EditorEditMenu::create(EditorCanvasKeyboard& keyboard, QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("편집"), parent);
    QPointer<EditorCanvasKeyboard> k(&keyboard);
    struct Item {
        const char* title;
        EditorEditAction action;
        QKeySequence keys;
    };
    const Item items[] = {
        {"실행 취소", EditorEditAction::undo, QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"다시 실행", EditorEditAction::redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {nullptr, EditorEditAction::undo, {}},
        {"잘라내기", EditorEditAction::cut, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"복사", EditorEditAction::copy, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"붙여넣기", EditorEditAction::paste, QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"모두 선택", EditorEditAction::selectAll, QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    for (const Item& item : items) {
        if (!item.title) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.title));
        action->setShortcut(item.keys);
        // Only while the editor window is active, so that two editors never share one key.
        action->setShortcutContext(Qt::WindowShortcut);
        const EditorEditAction what = item.action;
        QObject::connect(action, &QAction::triggered, menu, [k, what] {
            if (!k) return;
            if (QWidget* field = focusedTextField(k); field && fieldSlot(what)) {
                QMetaObject::invokeMethod(field, fieldSlot(what));
                return;
            }
            k->run(what);
        });
        if (what == EditorEditAction::undo) undo = action;
        if (what == EditorEditAction::redo) redo = action;
    }
    auto validate = [k, menu, undo, redo] {
        for (QAction* action : menu->actions()) action->setEnabled(bool(k));
        if (!k) return;
        QWidget* field = focusedTextField(k);
        undo->setEnabled(field ? fieldCan(field, EditorEditAction::undo) : k->enabled(EditorEditAction::undo));
        redo->setEnabled(field ? fieldCan(field, EditorEditAction::redo) : k->enabled(EditorEditAction::redo));
    };
    QObject::connect(menu, &QMenu::aboutToShow, menu, validate);
    // The shortcuts of disabled actions do not fire, so their state follows the model too.
    const int token = keyboard.model().addObserver(validate);
    std::weak_ptr<EditorModel> model = keyboard.sharedModel();
    QObject::connect(menu, &QObject::destroyed, [model, token] {
        if (auto m = model.lock()) m->removeObserver(token);
    });
    QObject::connect(&keyboard, &QObject::destroyed, menu, validate);
    validate();
    return menu;
}

}  // namespace capture::app
