#pragma once
// System-wide hot keys: a combination (stored key code and modifier mask, see KeyCodes.h) is
// bound to an id, and a press anywhere on the desktop reports that id on the main thread. The
// application talks to this interface only, so its controllers run against a fake in tests.

#include <cstdint>
#include <functional>
#include <optional>

namespace capture::platform {

// A hot key's id as the application chose it: a four-character signature and a number.
struct HotKeyId {
    uint32_t signature = 0;
    uint32_t id = 0;
    bool operator==(const HotKeyId&) const = default;
};

// Names one registration; never reused within a backend.
using HotKeyRef = uint64_t;

class HotKeyBackend {
public:
    using Handler = std::function<void(HotKeyId)>;

    virtual ~HotKeyBackend() = default;

    // Binds the combination; nothing when the system refuses it: the key is not on this keyboard,
    // another program holds the combination, or this backend already holds it under another id.
    virtual std::optional<HotKeyRef> registerHotKey(uint32_t keyCode, uint32_t modifiers, HotKeyId id) = 0;
    // Releases one registration; an unknown reference does nothing.
    virtual void unregisterHotKey(HotKeyRef ref) = 0;

    // The handler runs on the main thread, inside the event dispatch, once per press (a held key
    // does not repeat). Installing again replaces the handler.
    virtual void installHandler(Handler handler) = 0;
    virtual void removeHandler() = 0;
    virtual bool hasHandler() const = 0;

    // The stored key code of the key that a native key event names by its scan code, read from
    // the current keyboard mapping; nothing when the backend cannot tell.
    virtual std::optional<uint32_t> keyCodeForScanCode(uint32_t /*scanCode*/) const { return std::nullopt; }
};

}  // namespace capture::platform
