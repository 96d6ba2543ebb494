#pragma once
// The X server's keys in the terms of stored shortcuts and key-stroke labels: an X keycode under
// the server's current keyboard mapping becomes the key's position code, and a modifier state
// becomes the stored modifiers (Ctrl is ⌘, Alt is ⌥, Super is ⌃, Shift is ⇧). Hot keys read their
// presses back through it, and the recording's key monitor names raw key events with it.
//
// Thread: the one that owns the display connection.

#include <cstdint>
#include <optional>

#include "CaptureCore/Recording/RecordingOverlayModels.h"

typedef struct _XDisplay Display;

namespace capture::platform {

class X11KeyTable {
public:
    // Reads which modifier bits Alt and Super sit on; call refresh() after a mapping change.
    explicit X11KeyTable(Display* display);

    void refresh();

    // Nothing for a keycode outside the server's range or a key the key table does not know.
    std::optional<uint32_t> keyCode(unsigned x11Keycode) const;
    // The stored-shortcut modifiers of an X state mask (KeyCodes::command…).
    uint32_t shortcutModifiers(unsigned state) const;
    // The same as the key-stroke label's modifiers.
    KeyModifiers labelModifiers(unsigned state) const;

    unsigned altMask() const { return altMask_; }
    unsigned superMask() const { return superMask_; }

private:
    Display* display_;
    unsigned altMask_;
    unsigned superMask_;
};

// The position code of an X keycode, read at shift levels 0 and 1 of the first group.
std::optional<uint32_t> keyCodeOfX11Keycode(Display* display, unsigned x11Keycode);

}  // namespace capture::platform
