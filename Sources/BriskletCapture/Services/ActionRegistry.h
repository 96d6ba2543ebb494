#pragma once
// The runnable commands by id. The command table fills it at start-up; any subsystem runs a
// command through it (the bus's startCapture does), and the settings window lists it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace capture::app {

struct AppAction {
    std::string id;  // "capture.area"
    std::string title;
    std::string symbol;
    std::optional<std::string> defaultShortcut;  // display text of the default key
    std::function<void()> perform;               // runs on the main actor
    bool available = true;                       // its feature is built: listed for the user
};

class ActionRegistry {
public:
    ActionRegistry() = default;
    ActionRegistry(const ActionRegistry&) = delete;
    ActionRegistry& operator=(const ActionRegistry&) = delete;

    static ActionRegistry& shared();

    const std::vector<AppAction>& actions() const { return actions_; }
    // Replaces any action of the same id; the new one goes to the end.
    void registerAction(AppAction action);
    // Runs the first action whose id matches exactly; an unknown id does nothing.
    void perform(const std::string& id) const;

private:
    std::vector<AppAction> actions_;
};

}  // namespace capture::app
