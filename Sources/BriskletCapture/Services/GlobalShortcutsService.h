#pragma once
// What the application delegate needs of the global hot keys.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Shortcuts/Shortcut.h"

namespace capture::app {

// One command as the hot keys see it; `label` is the command's Korean title.
struct HotKeyEntry {
    std::string id;
    std::string label;
    std::optional<Shortcut> defaultShortcut;
    std::string group;
    bool sessionOnly = false;
    std::function<void()> run;
};

class GlobalShortcutsService {
public:
    virtual ~GlobalShortcutsService() = default;

    // Takes the command table's entries (table order) and registers their keys.
    virtual void setup(std::vector<HotKeyEntry> entries) = 0;
    // The command's effective combination: the user's override, else the default.
    virtual std::optional<Shortcut> shortcut(const std::string& id) const = 0;
    // A recording is running or paused: the session-only commands get their keys.
    virtual bool sessionActive() const = 0;
    virtual void setSessionActive(bool active) = 0;
    // Registers the command keys again from the table and the user's overrides.
    virtual void registerKeys() = 0;
    // Ends a running shortcut recording, if any.
    virtual void end() = 0;
    // Unregisters every command hot key.
    virtual void clearRegistrations() = 0;
    // Stops listening for hot-key presses.
    virtual void removeHandler() = 0;
    // `changed` runs after every registration round (a key changed, cleared or restored, the keys
    // switched on or off), so whatever shows the keys (the windows' menus) follows them.
    virtual void onKeysChanged(std::function<void()> changed) = 0;
};

}  // namespace capture::app
