#pragma once
// The desktop's own screenshot hot keys and which of them collide with the application's keys, so
// onboarding, what's-new and the shortcut settings can warn before a key silently never arrives.
// Only reads; the desktop's keys are never changed.
//
// The keys arrive as a symbolic hot-key dictionary: keyed by the hot key's number in decimal, each
// entry an object with "enabled" (a Boolean or a number) and "value" holding "parameters", an array
// of integers: character code, virtual key code (65535: no key), modifier flags.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

namespace capture {

// Where the symbolic hot-key dictionary comes from.
class SymbolicHotKeySource {
public:
    virtual ~SymbolicHotKeySource() = default;
    // The dictionary, or nothing when the desktop's preferences cannot be read.
    virtual std::optional<Json> symbolicHotKeys() const = 0;
};

namespace SystemShortcuts {

// Modifier-flag bits of a hot key (the event modifier flags of the stored key tables).
inline constexpr int64_t kShiftFlag = 0x20000;
inline constexpr int64_t kControlFlag = 0x40000;
inline constexpr int64_t kOptionFlag = 0x80000;
inline constexpr int64_t kCommandFlag = 0x100000;
inline constexpr int64_t kDeviceIndependentMask = kShiftFlag | kControlFlag | kOptionFlag | kCommandFlag;

// Carbon modifier-mask bits, as the application's own hot keys store them.
inline constexpr uint32_t kCarbonCommand = KeyCodes::command;
inline constexpr uint32_t kCarbonShift = KeyCodes::shift;
inline constexpr uint32_t kCarbonOption = KeyCodes::option;
inline constexpr uint32_t kCarbonControl = KeyCodes::control;

struct Hotkey {
    int64_t id = 0;             // the desktop's number of the symbolic hot key
    int64_t keyCode = 0;        // virtual key code
    int64_t modifierFlags = 0;  // modifier-flag bits (kShiftFlag …)
    bool enabled = false;
    std::string title;  // Korean name shown to the user

    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

// One of the application's hot keys: a virtual key code and a Carbon modifier mask. The
// application's shortcut type converts to this.
struct AppKey {
    uint32_t keyCode = 0;
    uint32_t carbonModifiers = 0;

    friend bool operator==(const AppKey&, const AppKey&) = default;
};

// The five screenshot hot keys with their factory settings, in their fixed order.
const std::vector<Hotkey>& defaults();

// The five keys as the source has them now (always five, in the order of defaults()). The
// running desktop's source is platform::DesktopSymbolicHotKeySource.
std::vector<Hotkey> current(const SymbolicHotKeySource& source);

// The five keys read from a dictionary; nothing, or any entry or field that cannot be read, keeps
// the factory values of what it would have set. Titles always stay the table's.
std::vector<Hotkey> screenshotKeys(const std::optional<Json>& dictionary);

// A Carbon modifier mask as modifier-flag bits; bits other than the four modifiers are ignored.
int64_t flagsFromCarbon(uint32_t carbonModifiers);

// The enabled system keys that share a key code and exactly the four modifiers with one of the
// application's keys; each once, unchanged, in the order of `system`. Caps lock, function and
// other bits of a system key are ignored.
std::vector<Hotkey> conflicts(const std::vector<AppKey>& appKeys, const std::vector<Hotkey>& system);

}  // namespace SystemShortcuts
}  // namespace capture
