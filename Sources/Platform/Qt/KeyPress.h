#pragma once
// A key press in one of our own windows, in the terms of stored shortcuts: the key's position
// code, the modifier mask (Ctrl is ⌘, Alt is ⌥, Super is ⌃, Shift is ⇧) and the key's display
// characters without modifiers. The key recorder reads every key through this.

#include <QKeyCombination>
#include <cstdint>
#include <optional>
#include <string>

class QKeyEvent;

namespace capture::platform {

class HotKeyBackend;

struct KeyPress {
    // The position code given to a key outside the key table; no stored key has it.
    static constexpr uint32_t unknownKey = 0xffff;

    uint32_t keyCode = 0;
    uint32_t modifiers = 0;
    std::string characters;  // empty for a key the key table does not know

    bool operator==(const KeyPress&) const = default;

    // Nothing for a press of a modifier key alone (it is no key press in this sense). The key is
    // found from the native scan code through the backend's keyboard mapping when it can tell,
    // otherwise from Qt's key (synthetic events and non-X11 platforms carry no scan code).
    static std::optional<KeyPress> from(const QKeyEvent& event, const HotKeyBackend* backend = nullptr);
};

// The stored key code of a Qt key, or nothing for a key outside the key table.
std::optional<uint32_t> keyCodeForQtKey(int qtKey);

// The Qt key and modifiers of a stored combination, for the key sequences that menus show;
// nothing for a key outside the key table.
std::optional<QKeyCombination> qtKeyCombination(uint32_t keyCode, uint32_t modifiers);

}  // namespace capture::platform
