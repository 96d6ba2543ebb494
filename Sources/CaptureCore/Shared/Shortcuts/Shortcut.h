#pragma once
// CaptureCore/Shared/Shortcuts: key combinations, their stored codes, the desktop's screenshot keys.
// One key combination: the key's position code, the modifier mask (see KeyCodes.h) and the text
// shown for the key. Shared by the command table, the hot keys, the menus and the settings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

struct Shortcut {
    uint32_t key = 0;
    uint32_t modifiers = 0;
    std::string character;

    bool operator==(const Shortcut&) const = default;

    // Modifier glyphs in the order ⌃⌥⇧⌘, then the character: "⇧⌘4", "⌃⌥Space".
    std::string label() const;
    // The same combination on a PC keyboard: "Ctrl+Shift+4", "Super+Alt+Space".
    std::string pcLabel() const;

    // The combination of a key press, or nothing when it holds none of ⌘, ⌥ and ⌃ (⇧ alone is not
    // enough) or the key gives no characters. `characters` are those of the key without modifiers.
    static std::optional<Shortcut> fromKeyPress(uint32_t keyCode, uint32_t modifiers,
                                                std::string_view characters);
};

void to_json(Json& j, const Shortcut& s);
void from_json(const Json& j, Shortcut& s);

}  // namespace capture
