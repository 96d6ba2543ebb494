#pragma once
// Where the desktop keeps its own keyboard shortcuts, read-only: GNOME's GSettings keys, and the
// configuration files of KDE (kglobalshortcutsrc) and Xfce (xfconf's keyboard-shortcuts channel).
// DesktopSymbolicHotKeySource turns what the running desktop holds into the symbolic hot-key
// dictionary that SystemShortcuts reads, so the collision warnings name the desktop's real keys.
//
// Usage: SystemShortcuts::current(DesktopSymbolicHotKeySource(std::make_shared<LinuxDesktopShortcutStore>(),
//                                                              currentDesktopName()))

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Shortcuts/DesktopShortcuts.h"
#include "CaptureCore/Shared/Shortcuts/SystemShortcuts.h"

namespace capture::platform {

class DesktopShortcutStore {
public:
    virtual ~DesktopShortcutStore() = default;
    // The strings of a GSettings key of type "s" (one) or "as" (any number); nothing when the
    // schema or the key is not installed or has another type.
    virtual std::optional<std::vector<std::string>> gsettingsStrings(const std::string& schema,
                                                                     const std::string& key) const = 0;
    // The first readable file at `relativePath` under $XDG_CONFIG_HOME (~/.config), then under each
    // folder of $XDG_CONFIG_DIRS (/etc/xdg); nothing when there is none.
    virtual std::optional<std::string> configFile(const std::string& relativePath) const = 0;
};

// GIO's default GSettings backend and the file system. Thread: any.
class LinuxDesktopShortcutStore final : public DesktopShortcutStore {
public:
    std::optional<std::vector<std::string>> gsettingsStrings(const std::string& schema,
                                                             const std::string& key) const override;
    std::optional<std::string> configFile(const std::string& relativePath) const override;
};

// The command shortcuts of an xfconf channel file: the "custom" set under "commands" when the
// file has one, else its "default" set. Malformed XML gives what was read before the fault.
std::vector<DesktopShortcuts::CommandShortcut> xfceCommandShortcuts(const std::string& xml);

// The screenshot keys of the desktop named by `currentDesktop` (an $XDG_CURRENT_DESKTOP list):
// GNOME, KDE or XFCE. Any other desktop keeps none of our keys where we can read them, so every
// hot key reads switched off rather than the factory table of a desktop that is not running.
class DesktopSymbolicHotKeySource final : public SymbolicHotKeySource {
public:
    DesktopSymbolicHotKeySource(std::shared_ptr<const DesktopShortcutStore> store, std::string currentDesktop);
    std::optional<Json> symbolicHotKeys() const override;

private:
    std::shared_ptr<const DesktopShortcutStore> store_;
    std::string currentDesktop_;
};

// $XDG_CURRENT_DESKTOP, empty when unset.
std::string currentDesktopName();
// SystemShortcuts::current over the running desktop's own store.
std::vector<SystemShortcuts::Hotkey> desktopScreenshotKeys();

}  // namespace capture::platform
