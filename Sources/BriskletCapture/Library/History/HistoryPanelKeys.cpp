#include "BriskletCapture/Library/History/HistoryPanelKeys.h"

namespace capture::app::HistoryPanelKeys {

Decision decide(Key key, const Context& c) {
    const Decision pass{Action::none, false};
    switch (key) {
        case Key::a:
            if (c.command && !c.textEditing && c.expanded) return {Action::selectAll, true};
            return pass;
        case Key::f:
            if (!c.command) return pass;
            return {c.expanded ? Action::focusSearch : Action::expand, true};
        case Key::c:
            if (c.command && !c.textEditing) return {Action::copy, true};
            return pass;
        case Key::r:
            if (c.command && !c.textEditing) return {Action::restoreCard, true};
            return pass;
        case Key::enter:
            return {Action::open, true};
        case Key::backspace:
            if (c.command && !c.textEditing) return {Action::deleteTargets, true};
            return pass;
        case Key::escape:
            if (c.textEditing && !c.searchEmpty) return {Action::clearSearch, true};
            return {Action::hide, true};
        case Key::left:
            return c.textEditing ? pass : Decision{Action::moveLeft, true};
        case Key::right:
            return c.textEditing ? pass : Decision{Action::moveRight, true};
        case Key::up:
            return c.textEditing ? pass : Decision{Action::moveUp, true};
        case Key::down:
            return {c.textEditing ? Action::leaveSearchAndMoveDown : Action::moveDown, true};
        case Key::other:
            return pass;
    }
    return pass;
}

}  // namespace capture::app::HistoryPanelKeys
