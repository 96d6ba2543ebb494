#include "Platform/X11/X11KeyTable.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

namespace capture::platform {

std::optional<uint32_t> keyCodeOfX11Keycode(Display* display, unsigned x11Keycode) {
    if (!display || x11Keycode < 8 || x11Keycode > 255) return std::nullopt;
    for (int level = 0; level < 2; ++level) {
        const KeySym sym = XkbKeycodeToKeysym(display, KeyCode(x11Keycode), 0, level);
        if (sym == NoSymbol) continue;
        if (auto code = KeyCodes::keyCode(uint32_t(sym))) return code;
    }
    return std::nullopt;
}

X11KeyTable::X11KeyTable(Display* display) : display_(display), altMask_(Mod1Mask), superMask_(Mod4Mask) { refresh(); }

void X11KeyTable::refresh() {
    altMask_ = 0;
    superMask_ = 0;
    if (display_) {
        if (XModifierKeymap* map = XGetModifierMapping(display_)) {
            for (int index = 0; index < 8; ++index) {
                for (int k = 0; k < map->max_keypermod; ++k) {
                    const KeyCode code = map->modifiermap[index * map->max_keypermod + k];
                    if (code == 0) continue;
                    for (int level = 0; level < 2; ++level) {
                        const KeySym sym = XkbKeycodeToKeysym(display_, code, 0, level);
                        if ((sym == XK_Alt_L || sym == XK_Alt_R) && !altMask_) altMask_ = 1u << index;
                        if ((sym == XK_Super_L || sym == XK_Super_R) && !superMask_) superMask_ = 1u << index;
                    }
                }
            }
            XFreeModifiermap(map);
        }
    }
    // The usual places when the server names neither key.
    if (!altMask_) altMask_ = Mod1Mask;
    if (!superMask_) superMask_ = Mod4Mask;
}

std::optional<uint32_t> X11KeyTable::keyCode(unsigned x11Keycode) const { return keyCodeOfX11Keycode(display_, x11Keycode); }

uint32_t X11KeyTable::shortcutModifiers(unsigned state) const {
    uint32_t out = 0;
    if (state & ControlMask) out |= KeyCodes::command;
    if (state & altMask_) out |= KeyCodes::option;
    if (state & superMask_) out |= KeyCodes::control;
    if (state & ShiftMask) out |= KeyCodes::shift;
    return out;
}

KeyModifiers X11KeyTable::labelModifiers(unsigned state) const {
    KeyModifiers out;
    if (state & ControlMask) out.rawValue |= KeyModifiers::command;
    if (state & altMask_) out.rawValue |= KeyModifiers::option;
    if (state & superMask_) out.rawValue |= KeyModifiers::control;
    if (state & ShiftMask) out.rawValue |= KeyModifiers::shift;
    return out;
}

}  // namespace capture::platform
