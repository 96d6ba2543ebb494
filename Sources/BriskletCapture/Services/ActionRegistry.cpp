#include "BriskletCapture/Services/ActionRegistry.h"

#include <algorithm>

namespace capture::app {

ActionRegistry& ActionRegistry::shared() {
    static ActionRegistry* registry = new ActionRegistry();
    return *registry;
}

void ActionRegistry::registerAction(AppAction action) {
    std::erase_if(actions_, [&](const AppAction& a) { return a.id == action.id; });
    actions_.push_back(std::move(action));
}

void ActionRegistry::perform(const std::string& id) const {
    auto it = std::find_if(actions_.begin(), actions_.end(), [&](const AppAction& a) { return a.id == id; });
    if (it == actions_.end()) return;
    // A copy: the action may register or replace actions while it runs.
    auto run = it->perform;
    if (run) run();
}

}  // namespace capture::app
