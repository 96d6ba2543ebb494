#pragma once
// Platform/Desktop: the desktop's services: settings, picture, shortcuts, autostart, trash, secrets.
// The desktop's own settings tool, opened on the page closest to a permission. X11 desktops have
// no privacy pages for screen capture, and none of them grants camera access per application, so
// several permissions have no page at all: the caller then explains what to do instead.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture::platform {

enum class SettingsPane { screenCapture, microphone, camera, accessibility };

struct SettingsCommand {
    std::string program;
    std::vector<std::string> arguments;
    friend bool operator==(const SettingsCommand&, const SettingsCommand&) = default;
};

class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;
    // True when a settings tool was started.
    virtual bool open(SettingsPane pane) = 0;
    // The desktop's page of keyboard shortcuts, where its own screenshot keys are switched off;
    // true when a settings tool was started.
    virtual bool openKeyboardShortcuts() { return false; }
    // Whether this desktop has a settings tool for the pane, so a button that opens it is worth
    // offering.
    virtual bool canOpen(SettingsPane) const { return false; }

    // The tool for a pane under the desktop named by $XDG_CURRENT_DESKTOP (a ":"-separated list),
    // among the programs `installed` knows.
    static std::optional<SettingsCommand> command(SettingsPane pane, std::string_view currentDesktop,
                                                  const std::function<bool(const std::string&)>& installed);
    static std::optional<SettingsCommand> keyboardShortcutsCommand(
        std::string_view currentDesktop, const std::function<bool(const std::string&)>& installed);
};

// Looks programs up in $PATH and starts them detached, never through a shell.
class XdgDesktopSettings : public DesktopSettings {
public:
    bool open(SettingsPane pane) override;
    bool openKeyboardShortcuts() override;
    bool canOpen(SettingsPane pane) const override;
};

}  // namespace capture::platform
