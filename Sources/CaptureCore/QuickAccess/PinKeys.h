#pragma once
// What a key pressed on a focused pin does. The modifiers are the stored ones of the command table
// (command = Ctrl on a PC keyboard, option = Alt, control = Super); `character` is the key's
// character without modifiers, so Ctrl+5 reads '5' and Ctrl+c reads 'c'. A key that matches
// nothing is passed on to the window system.
//
//   switch (PinKeys::action(key).kind) { case PinKeys::Kind::close: close(); … }

#include "CaptureCore/Shared/Geometry.h"

namespace capture::PinKeys {

enum class Code { escape, left, right, down, up, other };

struct Key {
    Code code = Code::other;
    char32_t character = 0;
    bool command = false;
    bool shift = false;
    bool control = false;
    bool option = false;
};

enum class Kind { close, opacity, copy, save, edit, zoom, move, pass };

struct Action {
    Kind kind = Kind::pass;
    double value = 0;  // opacity (0.1 … 1) or zoom factor
    Point offset;      // move: points, y up
    friend bool operator==(const Action&, const Action&) = default;
};

Action action(const Key& key);

}  // namespace capture::PinKeys
