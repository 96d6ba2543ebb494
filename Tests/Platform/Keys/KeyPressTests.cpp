#include <gtest/gtest.h>

#include <QKeyEvent>

#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "Platform/Qt/KeyPress.h"
#include "Support/FakeHotKeyBackend.h"

using namespace capture;
using namespace capture::platform;

namespace {

std::optional<KeyPress> press(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0,
                              const HotKeyBackend* backend = nullptr) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
    return KeyPress::from(event, backend);
}

}  // namespace

TEST(KeyPressFromQt, KeysAndModifiersInStoredTerms) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        uint32_t keyCode;
        uint32_t mask;
        const char* characters;
    } cases[] = {
        {Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier, 21, 0x300, "4"},
        {Qt::Key_Dollar, Qt::ControlModifier | Qt::ShiftModifier, 21, 0x300, "4"},  // what Shift+4 reports
        {Qt::Key_W, Qt::MetaModifier | Qt::AltModifier, 13, 0x1800, "W"},
        {Qt::Key_Space, Qt::MetaModifier | Qt::AltModifier, 49, 0x1800, "Space"},
        {Qt::Key_Q, Qt::ControlModifier, 12, 0x100, "Q"},
        {Qt::Key_Comma, Qt::ControlModifier, 43, 0x100, ","},
        {Qt::Key_Escape, Qt::NoModifier, 53, 0, "⎋"},
        {Qt::Key_Backspace, Qt::NoModifier, 51, 0, "⌫"},
        {Qt::Key_Delete, Qt::NoModifier, 117, 0, "⌦"},
        {Qt::Key_Return, Qt::ControlModifier, 36, 0x100, "↩"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 48, 0x300, "⇥"},
        {Qt::Key_F5, Qt::AltModifier, 96, 0x800, "F5"},
        {Qt::Key_F12, Qt::NoModifier, 111, 0, "F12"},
        {Qt::Key_Left, Qt::ControlModifier, 123, 0x100, "←"},
        {Qt::Key_7, Qt::ControlModifier | Qt::KeypadModifier, 89, 0x100, "7"},  // keypad 7, not the main 7
        {Qt::Key_Enter, Qt::KeypadModifier, 76, 0, "⌤"},
        {Qt::Key_Hangul, Qt::ControlModifier, KeyPress::unknownKey, 0x100, ""},
    };
    for (const auto& c : cases) {
        auto p = press(c.key, c.modifiers);
        ASSERT_TRUE(p) << std::hex << c.key;
        EXPECT_EQ(*p, (KeyPress{c.keyCode, c.mask, c.characters})) << std::hex << c.key;
    }
}

TEST(KeyPressFromQt, ModifierKeysAloneAreNoPress) {
    for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_Super_L,
                    Qt::Key_CapsLock, Qt::Key_NumLock})
        EXPECT_EQ(press(key, Qt::ControlModifier), std::nullopt) << std::hex << key;
}

TEST(KeyPressFromQt, ScanCodeWinsOverTheLayoutsCharacter) {
    test::FakeHotKeyBackend backend;
    backend.scanCodes = {{13, 21}};  // the key of "4"
    // A layout where the key of "4" types something else still records the key of "4".
    EXPECT_EQ(press(Qt::Key_Apostrophe, Qt::ControlModifier, 13, &backend), (KeyPress{21, 0x100, "4"}));
    // A scan code the mapping does not know falls back to Qt's key.
    EXPECT_EQ(press(Qt::Key_A, Qt::ControlModifier, 99, &backend), (KeyPress{0, 0x100, "A"}));
}

TEST(QtKeyCombination, EveryTableKeyComesBackAsItself) {
    // Menus show a stored combination through Qt; reading that key back must give the same one.
    for (const auto& k : KeyCodes::table()) {
        for (uint32_t mask : {0x100u, 0x1800u, 0x1b00u}) {
            auto combination = qtKeyCombination(k.keyCode, mask);
            ASSERT_TRUE(combination) << k.pcName;
            auto back = press(combination->key(), combination->keyboardModifiers());
            ASSERT_TRUE(back) << k.pcName;
            EXPECT_EQ(back->keyCode, k.keyCode) << k.pcName;
            EXPECT_EQ(back->modifiers, mask) << k.pcName;
        }
    }
    EXPECT_EQ(qtKeyCombination(21, 0x300),
              QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_4));
    EXPECT_EQ(qtKeyCombination(49, 0x1800),
              QKeyCombination(Qt::MetaModifier | Qt::AltModifier, Qt::Key_Space));
    EXPECT_EQ(qtKeyCombination(10, 0x100), std::nullopt);
}
