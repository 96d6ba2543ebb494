#pragma once
// What a key pressed in the history panel does, as a table from the key and the panel's state
// to an action and whether the key is used up. The controller turns Qt's key events into `Key`
// (Control stands for the original's command key) and carries the action out on the model.
//
// Pure; thread: any.
//
//   auto d = HistoryPanelKeys::decide(Key::escape, {.textEditing = true, .searchEmpty = false});
//   // d.action == Action::clearSearch, d.consumed

namespace capture::app::HistoryPanelKeys {

enum class Key { a, f, c, r, enter, backspace, escape, left, right, up, down, other };

struct Context {
    bool command = false;      // Control held (other modifiers are not looked at)
    bool textEditing = false;  // the search field has the keyboard focus
    bool expanded = false;
    bool searchEmpty = true;
};

enum class Action {
    none,
    selectAll,      // every visible card
    focusSearch,    // expanded: ask for the search focus
    expand,         // collapsed: expand (which asks for the search focus too)
    copy,           // the targets of the focused card
    restoreCard,    // the focused card's capture card
    open,           // the focused card, else (while typing) the first one
    deleteTargets,  // the targets of the focused card, asking first for several
    clearSearch,
    hide,
    leaveSearchAndMoveDown,
    moveLeft,
    moveRight,
    moveUp,
    moveDown,
};

struct Decision {
    Action action = Action::none;
    bool consumed = false;
    friend bool operator==(const Decision&, const Decision&) = default;
};

Decision decide(Key key, const Context& context);

}  // namespace capture::app::HistoryPanelKeys
