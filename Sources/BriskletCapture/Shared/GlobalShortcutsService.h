#pragma once
// What the application delegate needs of the global hot keys.

namespace capture::app {

class GlobalShortcutsService {
public:
    virtual ~GlobalShortcutsService() = default;

    // A recording is running or paused: the session-only commands get their keys.
    virtual bool sessionActive() const = 0;
    virtual void setSessionActive(bool active) = 0;
    // Registers the command keys again from the table and the user's overrides.
    virtual void registerHotKeys() = 0;
    // Ends a running shortcut recording, if any.
    virtual void end() = 0;
    // Unregisters every command hot key.
    virtual void clearRegistrations() = 0;
    // Stops listening for key events on the root window.
    virtual void removeEventHandler() = 0;
};

}  // namespace capture::app
