// The server's own keyboard mapping names keys and modifiers the way stored shortcuts and the
// recording's key labels do.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "CaptureCore/Recording/RecordingOverlayModels.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "Platform/X11/X11KeyTable.h"

using capture::KeyModifiers;
using capture::platform::X11KeyTable;
namespace KeyCodes = capture::KeyCodes;

namespace {
struct Connection {
    Display* d = XOpenDisplay(nullptr);
    ~Connection() {
        if (d) XCloseDisplay(d);
    }
};
}  // namespace

TEST(X11KeyTable, KeycodesOfTheServerBecomePositionCodes) {
    Connection c;
    ASSERT_NE(c.d, nullptr);
    X11KeyTable table(c.d);
    struct Case {
        KeySym sym;
        uint32_t code;
    } cases[] = {{XK_a, 0}, {XK_z, 6}, {XK_1, 18}, {XK_Return, 36}, {XK_Escape, 53},
                 {XK_space, 49}, {XK_F1, 122}, {XK_Left, 123}, {XK_slash, 44}};
    for (const auto& k : cases) {
        const KeyCode keycode = XKeysymToKeycode(c.d, k.sym);
        ASSERT_NE(keycode, 0) << "the server has no key for " << k.sym;
        EXPECT_EQ(table.keyCode(keycode), k.code) << XKeysymToString(k.sym);
    }
    EXPECT_FALSE(table.keyCode(3).has_value()) << "below the X keycode range";
    const KeyModifiers mods = table.labelModifiers(ControlMask | ShiftMask | table.altMask() | table.superMask());
    EXPECT_EQ(mods.rawValue, KeyModifiers::command | KeyModifiers::shift | KeyModifiers::option | KeyModifiers::control);
    EXPECT_EQ(table.shortcutModifiers(ControlMask), KeyCodes::command);
    EXPECT_EQ(table.shortcutModifiers(table.superMask()), KeyCodes::control);
    EXPECT_EQ(table.labelModifiers(LockMask).rawValue, 0u) << "Caps Lock is no modifier of a label";
}
