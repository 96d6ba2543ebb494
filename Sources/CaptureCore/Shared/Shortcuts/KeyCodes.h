#pragma once
// Stored shortcuts name keys by their position on the Mac's US keyboard (the virtual key codes the
// settings have always held) and modifiers by the Mac mask bits. This is the one table between
// those codes and X11 keysyms, used both to grab a key and to read one back from a key event, plus
// the display character of every key and how the Mac modifiers fall on a PC keyboard:
// ⌘ is Control, ⌥ is Alt, ⌃ is Super and ⇧ is Shift.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture::KeyCodes {

// Mac modifier mask bits as stored in shortcuts.
inline constexpr uint32_t command = 0x100;
inline constexpr uint32_t shift = 0x200;
inline constexpr uint32_t option = 0x800;
inline constexpr uint32_t control = 0x1000;
inline constexpr uint32_t allModifiers = command | shift | option | control;

// Key codes the application itself treats specially.
inline constexpr uint32_t returnKey = 36;
inline constexpr uint32_t tab = 48;
inline constexpr uint32_t space = 49;
inline constexpr uint32_t deleteKey = 51;  // the Mac's Delete is the PC's Backspace
inline constexpr uint32_t escape = 53;
inline constexpr uint32_t forwardDelete = 117;

struct Key {
    uint32_t keyCode;
    uint32_t keysym;        // the unshifted X11 keysym of the key
    const char* character;  // display text: an upper-case character or a name ("Space", "↩", "F5")
    const char* pcName;     // the key's name on a PC keyboard ("4", "Space", "Enter", "Backspace")
};

// Every key of the table, in key-code order.
const std::vector<Key>& table();

std::optional<Key> key(uint32_t keyCode);
std::optional<uint32_t> keysym(uint32_t keyCode);
// Also accepts the shifted symbols of the US layout ("$" is the key of "4") and the keypad's
// keysyms with NumLock off, so a keysym read from any level of a key finds its position.
std::optional<uint32_t> keyCode(uint32_t keysym);
// The display character of a key; empty for a key outside the table.
std::string character(uint32_t keyCode);

// What the user reads for a key: the PC names of the keys joined with "+", e.g. "Ctrl+Shift+4" for
// ⇧⌘4 or "Super+Alt+Space" for ⌃⌥Space: modifiers in the order Super, Ctrl, Alt, Shift, then the
// key. Every key shown on screen goes through these three; the stored form keeps the Mac codes.
std::string pcLabel(uint32_t keyCode, uint32_t modifiers);
// The modifiers alone, "Ctrl+Alt" for ⌥⌘; empty without any.
std::string pcModifiers(uint32_t modifiers);
// The modifiers held with something that is not a key of the table, "Ctrl+스크롤" for ⌘ and a
// scroll; just `what` without modifiers.
std::string pcCombination(uint32_t modifiers, std::string_view what);

}  // namespace capture::KeyCodes
