#pragma once
// The desktop's own screenshot keys, read from where GNOME, KDE and Xfce keep them, mapped onto the
// five screenshot hot keys of SystemShortcuts so its collision check warns when the desktop holds
// one of the application's keys. Each desktop action stands for the hot key that does the same
// (the whole screen to a file, to the clipboard, a selection to a file, to the clipboard, the
// screenshot tool's own window); window captures and recordings have no such hot key and are
// left out. Only keys of the key table are kept: a key such as Print can never be one of ours.
//
// Usage: DesktopShortcuts::symbolicHotKeys(DesktopShortcuts::kdeBindings(text)) gives the
// dictionary that SystemShortcuts::screenshotKeys reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture::DesktopShortcuts {

// A key in the stored form: the key table's code and the hot keys' modifier-flag bits
// (Ctrl → command, Alt → option, Super → control, Shift → shift).
struct Key {
    uint32_t keyCode = 0;
    int64_t modifierFlags = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

// One desktop key bound to the action that stands for hot key `id`.
struct Binding {
    int64_t id = 0;
    Key key;
    friend bool operator==(const Binding&, const Binding&) = default;
};

// A GTK accelerator ("<Primary><Shift>4", "<Super>Print"); nothing for an empty or disabled one,
// an unknown modifier or a key outside the key table.
std::optional<Key> parseGtkAccelerator(std::string_view accelerator);
// A Qt key sequence of one chord as KDE writes it ("Meta+Shift+4", "Ctrl++"); nothing likewise.
std::optional<Key> parseQtShortcut(std::string_view shortcut);

// The GSettings keys GNOME keeps its screenshot keys in, with the hot key each stands for.
struct GSettingsKey {
    const char* schema;
    const char* key;
    int64_t id;
};
const std::vector<GSettingsKey>& gnomeKeys();
// The accelerators of one of those keys (an "s" key gives one, an "as" key several).
std::vector<Binding> gnomeBindings(int64_t id, const std::vector<std::string>& accelerators);

// The screenshot tool's entries of a kglobalshortcutsrc file (its KConfig text).
std::vector<Binding> kdeBindings(std::string_view kglobalshortcutsrc);

// Xfce's command shortcuts: accelerator → command line, as xfce4-keyboard-shortcuts.xml holds
// them. The screenshooter's command line tells the action: -f / -r / none, with -c for the clipboard.
struct CommandShortcut {
    std::string accelerator;
    std::string command;
};
std::vector<Binding> xfceBindings(const std::vector<CommandShortcut>& commands);

// The symbolic hot-key dictionary of the bindings: each of the five hot keys that has a binding is
// switched on with it (the one on the factory key when there are several, else the first); the
// others are switched off, since the desktop takes none of their keys.
Json symbolicHotKeys(const std::vector<Binding>& bindings);

}  // namespace capture::DesktopShortcuts
