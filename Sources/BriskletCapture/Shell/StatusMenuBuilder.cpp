#include "BriskletCapture/Shell/StatusMenuBuilder.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMetaObject>
#include <QWidget>

#include "BriskletCapture/Services/CommandTable.h"
#include "Platform/Qt/KeyPress.h"

namespace capture::app::StatusMenuBuilder {

namespace {

void clearMenu(QMenu& menu) {
    // Submenus made here are children of the menu: clear() alone would keep every old one.
    const QList<QMenu*> submenus = menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    menu.clear();
    for (QMenu* submenu : submenus) delete submenu;
}

void decorate(QAction* action, const MenuItem& item, const Handlers& handlers) {
    action->setEnabled(item.enabled);
    if (item.checked) {
        action->setCheckable(true);
        action->setChecked(*item.checked);
    }
    if (!item.symbol.empty() && handlers.icon) {
        QIcon icon = handlers.icon(item.symbol);
        if (!icon.isNull()) action->setIcon(icon);
    }
    if (item.keyEquivalent) {
        if (auto keys = platform::qtKeyCombination(item.keyEquivalent->key, item.keyEquivalent->modifiers)) {
            action->setShortcut(QKeySequence(*keys));
            // A tray menu is a context menu, where some styles leave keys out.
            action->setShortcutVisibleInContextMenu(true);
        }
        // Qt would name the Super key "Meta": the menu shows the text after the tab instead.
        action->setText(QString::fromStdString(item.title) + QLatin1Char('\t') +
                        QString::fromStdString(item.keyText()));
    }
}

void connectAction(QAction* action, const MenuItem& item, const Handlers& handlers, QObject* context) {
    if (item.action == MenuAction::command) {
        action->setData(QString::fromStdString(item.id));
        auto run = handlers.runCommand;
        QObject::connect(action, &QAction::triggered, context, [action, run, context] {
            CommandTable::runMenuAction(action->data(), run, context);
        });
        return;
    }
    if (item.action == MenuAction::none || !handlers.perform) return;
    auto perform = handlers.perform;
    const MenuAction what = item.action;
    QObject::connect(action, &QAction::triggered, context, [perform, what, context] {
        QMetaObject::invokeMethod(
            context, [perform, what] { perform(what); }, Qt::QueuedConnection);
    });
}

void fillInto(QMenu& menu, const std::vector<MenuItem>& items, const Handlers& handlers, QObject* context) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::separator:
                menu.addSeparator();
                break;
            case MenuItem::Kind::header: {
                // A disabled item rather than a section: many styles draw a section as a bare line.
                QAction* title = menu.addAction(QString::fromStdString(item.title));
                title->setEnabled(false);
                break;
            }
            case MenuItem::Kind::submenu: {
                QMenu* sub = menu.addMenu(QString::fromStdString(item.title));
                sub->setObjectName(QString::fromStdString(item.id));
                decorate(sub->menuAction(), item, handlers);
                fillInto(*sub, item.items, handlers, context);
                break;
            }
            case MenuItem::Kind::item: {
                QAction* action = menu.addAction(QString::fromStdString(item.title));
                decorate(action, item, handlers);
                connectAction(action, item, handlers, context);
                break;
            }
        }
    }
}

}  // namespace

void fill(QMenu& menu, const std::vector<MenuItem>& items, const Handlers& handlers) {
    clearMenu(menu);
    fillInto(menu, items, handlers, handlers.context ? handlers.context : &menu);
}

bool sendEditAction(QWidget* focus, MenuAction action) {
    const char* slot = nullptr;
    switch (action) {
        case MenuAction::undo:
            slot = "undo";
            break;
        case MenuAction::redo:
            slot = "redo";
            break;
        case MenuAction::cut:
            slot = "cut";
            break;
        case MenuAction::copy:
            slot = "copy";
            break;
        case MenuAction::paste:
            slot = "paste";
            break;
        case MenuAction::selectAll:
            slot = "selectAll";
            break;
        default:
            return false;
    }
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        const QByteArray signature = QByteArray(slot) + "()";
        if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0)
            return QMetaObject::invokeMethod(widget, slot, Qt::DirectConnection);
    }
    return false;
}

}  // namespace capture::app::StatusMenuBuilder
