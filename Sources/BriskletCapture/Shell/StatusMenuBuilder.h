#pragma once
// Draws a menu model into a QMenu: titles, images, check marks, the keys it shows (the PC keys of
// each combination) and the actions. Command items keep their command id as the action's data and
// run through the command table's menu action; the other items report their action. Every action
// runs from the event loop after the menu has closed, never inside the menu's own signal.

#include <QIcon>
#include <QPointer>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "BriskletCapture/Shell/StatusMenuModel.h"

class QMenu;
class QObject;
class QWidget;

namespace capture::app::StatusMenuBuilder {

struct Handlers {
    // The image of a symbol; a null icon (or no function) leaves the item without one.
    std::function<QIcon(std::string_view symbol)> icon;
    std::function<void(const std::string& commandId)> runCommand;
    std::function<void(MenuAction action)> perform;
    // Bounds the life of the queued actions; null: the menu itself.
    QObject* context = nullptr;
};

// Empties the menu (its submenus included) and fills it with the items.
void fill(QMenu& menu, const std::vector<MenuItem>& items, const Handlers& handlers);

// The editing items of the application menu act on the focused widget of the window in front, as
// a first responder would: undo, redo, cut, copy, paste or selectAll when it offers that slot.
// False when nothing could take the action.
bool sendEditAction(QWidget* focus, MenuAction action);

}  // namespace capture::app::StatusMenuBuilder
