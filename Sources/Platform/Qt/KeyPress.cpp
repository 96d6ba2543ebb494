#include "Platform/Qt/KeyPress.h"

#include <QKeyEvent>

#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "Platform/HotKeyBackend.h"

namespace capture::platform {

namespace {

// Qt keys outside the Latin-1 range, by the X11 keysym of the same key.
struct QtKeysym {
    int key;
    uint32_t keysym;
};
constexpr QtKeysym kSpecial[] = {
    {Qt::Key_Escape, 0xff1b},    {Qt::Key_Tab, 0xff09},      {Qt::Key_Backtab, 0xff09},
    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d},   {Qt::Key_Enter, 0xff8d},
    {Qt::Key_Insert, 0xff63},    {Qt::Key_Delete, 0xffff},   {Qt::Key_Clear, 0xff0b},
    {Qt::Key_Home, 0xff50},      {Qt::Key_End, 0xff57},      {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},        {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},
    {Qt::Key_PageUp, 0xff55},    {Qt::Key_PageDown, 0xff56}, {Qt::Key_Help, 0xff6a},
};

bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            return true;
        default:
            return false;
    }
}

std::optional<uint32_t> keypadKeyCode(int key) {
    // Keypad keys share Qt's key values with the main keys; their keysyms differ.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return KeyCodes::keyCode(0xffb0 + uint32_t(key - Qt::Key_0));
    switch (key) {
        case Qt::Key_Period:
            return KeyCodes::keyCode(0xffae);
        case Qt::Key_Asterisk:
            return KeyCodes::keyCode(0xffaa);
        case Qt::Key_Plus:
            return KeyCodes::keyCode(0xffab);
        case Qt::Key_Slash:
            return KeyCodes::keyCode(0xffaf);
        case Qt::Key_Minus:
            return KeyCodes::keyCode(0xffad);
        case Qt::Key_Equal:
            return KeyCodes::keyCode(0xffbd);
        case Qt::Key_Enter:
            return KeyCodes::keyCode(0xff8d);
        default:
            return keyCodeForQtKey(key);
    }
}

}  // namespace

std::optional<uint32_t> keyCodeForQtKey(int qtKey) {
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) {
        // Printable Qt keys are their upper-case Latin-1 characters, which are keysyms too.
        return KeyCodes::keyCode(uint32_t(qtKey));
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20)
        return KeyCodes::keyCode(0xffbe + uint32_t(qtKey - Qt::Key_F1));
    for (const auto& s : kSpecial)
        if (s.key == qtKey) return KeyCodes::keyCode(s.keysym);
    return std::nullopt;
}

std::optional<QKeyCombination> qtKeyCombination(uint32_t keyCode, uint32_t modifiers) {
    auto sym = KeyCodes::keysym(keyCode);
    if (!sym) return std::nullopt;
    Qt::KeyboardModifiers mods;
    if (modifiers & KeyCodes::command) mods |= Qt::ControlModifier;
    if (modifiers & KeyCodes::option) mods |= Qt::AltModifier;
    if (modifiers & KeyCodes::control) mods |= Qt::MetaModifier;
    if (modifiers & KeyCodes::shift) mods |= Qt::ShiftModifier;

    uint32_t s = *sym;
    if (s >= 0x20 && s <= 0x7e) return QKeyCombination(mods, Qt::Key(s >= 'a' && s <= 'z' ? s - 0x20 : s));
    if (s >= 0xffbe && s <= 0xffd1) return QKeyCombination(mods, Qt::Key(Qt::Key_F1 + int(s - 0xffbe)));
    if (s >= 0xffb0 && s <= 0xffb9)
        return QKeyCombination(mods | Qt::KeypadModifier, Qt::Key(Qt::Key_0 + int(s - 0xffb0)));
    struct Keypad {
        uint32_t keysym;
        Qt::Key key;
    };
    constexpr Keypad keypad[] = {
        {0xffae, Qt::Key_Period}, {0xffaa, Qt::Key_Asterisk}, {0xffab, Qt::Key_Plus}, {0xffaf, Qt::Key_Slash},
        {0xffad, Qt::Key_Minus},  {0xffbd, Qt::Key_Equal},    {0xff8d, Qt::Key_Enter}};
    for (const auto& k : keypad)
        if (k.keysym == s) return QKeyCombination(mods | Qt::KeypadModifier, k.key);
    for (const auto& k : kSpecial)
        if (k.keysym == s) return QKeyCombination(mods, Qt::Key(k.key));
    return std::nullopt;
}

std::optional<KeyPress> KeyPress::from(const QKeyEvent& event, const HotKeyBackend* backend) {
    int key = event.key();
    if (isModifierKey(key)) return std::nullopt;

    KeyPress press;
    Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ControlModifier) press.modifiers |= KeyCodes::command;
    if (mods & Qt::AltModifier) press.modifiers |= KeyCodes::option;
    if (mods & Qt::MetaModifier) press.modifiers |= KeyCodes::control;
    if (mods & Qt::ShiftModifier) press.modifiers |= KeyCodes::shift;

    std::optional<uint32_t> code;
    if (backend && event.nativeScanCode() != 0) code = backend->keyCodeForScanCode(event.nativeScanCode());
    if (!code) code = (mods & Qt::KeypadModifier) ? keypadKeyCode(key) : keyCodeForQtKey(key);
    if (!code) {
        // A key the table does not know: it has no position code and gives no characters.
        press.keyCode = unknownKey;
        return press;
    }
    press.keyCode = *code;
    press.characters = KeyCodes::character(*code);
    return press;
}

}  // namespace capture::platform
