// Hot keys on a real X server: keys are pressed through XTest, and a second connection plays
// another program that grabs keys on the same root window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "BriskletCapture/Services/CommandTable.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Shell/StatusItemController.h"
#include "BriskletCapture/Shell/StatusMenuService.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Platform/X11/X11HotKeys.h"
#include "Support/TempDir.h"
#include "Support/X11Keyboard.h"
#include "Support/X11User.h"

using namespace capture;
using namespace capture::app;

namespace {

using test::KeyboardTurn;
using test::OtherClient;

class X11Shortcuts : public ::testing::Test {
protected:
    KeyboardTurn turn;
    OtherClient other;
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    std::shared_ptr<platform::X11HotKeys> backend;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::vector<GlobalShortcuts::Entry> entries;
    std::vector<std::string> ran;
    unsigned four = 0;
    unsigned controlShift = ControlMask | ShiftMask;

    void SetUp() override {
        ASSERT_NE(other.display(), nullptr) << "these tests need the X server of scripts/test (DISPLAY)";
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(other.display(), &event, &error, &major, &minor));
        backend = std::make_shared<platform::X11HotKeys>();
        ASSERT_TRUE(backend->connected());
        shortcuts = std::make_unique<GlobalShortcuts>(backend, GlobalShortcuts::Options{&defaults, nullptr});
        entries = CommandTable::hotKeyEntries(CommandTable::build(std::make_shared<CommandTargets>()));
        for (auto& e : entries) e.run = [this, id = e.id] { ran.push_back(id); };
        four = other.keycode(XK_4);
        ASSERT_NE(four, 0u);
    }

    void TearDown() override {
        // The keyboard is shared: never leave NumLock on behind a failed expectation.
        if (other.display()) other.setLocked(other.numLockMask(), false);
        shortcuts.reset();
        backend.reset();
    }

    // Runs the event loop until `done` holds or the time is up.
    template <class Pred>
    bool waitFor(Pred done, int ms = 3000) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // Lets late deliveries arrive, so that a second run would be seen.
    void settle(int ms = 250) {
        waitFor([] { return false; }, ms);
    }
};

}  // namespace

TEST_F(X11Shortcuts, ControlShift4RunsTheAreaCaptureOnceWithOrWithoutNumLock) {
    shortcuts->setup(entries);
    ASSERT_EQ(std::count(shortcuts->failed().begin(), shortcuts->failed().end(), "영역 캡처"), 0);
    const unsigned numLock = other.numLockMask();
    ASSERT_NE(numLock, 0u) << "the server's keymap has no NumLock modifier";

    for (bool locked : {false, true}) {
        other.setLocked(numLock, locked);
        ASSERT_EQ((other.lockedModifiers() & numLock) != 0, locked);
        ran.clear();
        other.press({XK_Control_L, XK_Shift_L}, XK_4);
        EXPECT_TRUE(waitFor([&] { return !ran.empty(); })) << "NumLock " << locked;
        settle();
        EXPECT_EQ(ran, std::vector<std::string>{"capture.area"}) << "NumLock " << locked;
    }
    other.setLocked(numLock, false);

    // Modifiers must match exactly: Ctrl+4 is no hot key of the table.
    ran.clear();
    other.press({XK_Control_L}, XK_4);
    settle();
    EXPECT_TRUE(ran.empty());
}

TEST_F(X11Shortcuts, AHeldHotKeyDoesNotRepeat) {
    shortcuts->setup(entries);
    XKeyboardState keyboard;
    XGetKeyboardControl(other.display(), &keyboard);
    ASSERT_TRUE(keyboard.global_auto_repeat) << "the server does not repeat keys";
    other.press({XK_Control_L, XK_Shift_L}, XK_4, [&] { settle(1500); });  // well past the repeat delay
    settle();
    EXPECT_EQ(ran, std::vector<std::string>{"capture.area"});

    // The next press after the release counts again.
    ran.clear();
    other.press({XK_Control_L, XK_Shift_L}, XK_4);
    EXPECT_TRUE(waitFor([&] { return !ran.empty(); }));
    settle();
    EXPECT_EQ(ran, std::vector<std::string>{"capture.area"});
}

TEST_F(X11Shortcuts, ACombinationAnotherClientHoldsLandsInFailed) {
    const unsigned numLock = other.numLockMask();
    // Held plainly, or only in its NumLock variant: either way the whole combination is refused,
    // and the variants that were granted on the way are given back.
    struct Case {
        const char* name;
        unsigned heldMask;
    } cases[] = {{"plain", controlShift}, {"NumLock variant", controlShift | numLock}};
    for (const auto& c : cases) {
        ASSERT_EQ(other.grab(four, c.heldMask), 0) << c.name;
        shortcuts->setup(entries);
        EXPECT_NE(std::find(shortcuts->failed().begin(), shortcuts->failed().end(), "영역 캡처"),
                  shortcuts->failed().end())
            << c.name;
        // The other keys of the table are ours.
        EXPECT_FALSE(other.canGrab(other.keycode(XK_3), controlShift)) << c.name;
        // Nothing of the refused combination stays grabbed by us.
        unsigned free = c.heldMask == controlShift ? controlShift | numLock : controlShift;
        EXPECT_TRUE(other.canGrab(four, free)) << c.name;
        EXPECT_TRUE(other.canGrab(four, controlShift | LockMask)) << c.name;

        ran.clear();
        other.press({XK_Control_L, XK_Shift_L}, XK_4);
        settle();
        EXPECT_TRUE(ran.empty()) << c.name;

        other.ungrab(four, c.heldMask);
        shortcuts->registerKeys();
        EXPECT_EQ(std::find(shortcuts->failed().begin(), shortcuts->failed().end(), "영역 캡처"),
                  shortcuts->failed().end())
            << c.name;
        shortcuts->clearRegistrations();
    }
}

TEST_F(X11Shortcuts, UnregisteredCombinationsAreFreeForOtherClients) {
    const unsigned numLock = other.numLockMask();
    shortcuts->setup(entries);
    auto escape = shortcuts->addTemporary(53, 0x100, [] {});  // Ctrl+Escape
    ASSERT_TRUE(escape);
    const unsigned esc = other.keycode(XK_Escape);

    for (unsigned mask : {controlShift, controlShift | numLock, controlShift | LockMask | numLock})
        EXPECT_EQ(other.grab(four, mask), BadAccess) << mask;
    EXPECT_EQ(other.grab(esc, ControlMask), BadAccess);

    shortcuts->clearRegistrations();
    for (unsigned mask : {controlShift, controlShift | numLock, controlShift | LockMask | numLock})
        EXPECT_TRUE(other.canGrab(four, mask)) << mask;
    EXPECT_EQ(other.grab(esc, ControlMask), BadAccess);  // temporary keys outlive the command keys

    shortcuts->removeTemporary(escape);
    EXPECT_TRUE(other.canGrab(esc, ControlMask));
    EXPECT_TRUE(other.canGrab(esc, ControlMask | numLock));
}

TEST_F(X11Shortcuts, OneCombinationCannotBeRegisteredTwice) {
    using platform::HotKeyId;
    auto first = backend->registerHotKey(21, 0x300, HotKeyId{GlobalShortcuts::signature, 1});
    ASSERT_TRUE(first);
    EXPECT_EQ(backend->registerHotKey(21, 0x300, HotKeyId{GlobalShortcuts::signature, 2}), std::nullopt);
    EXPECT_TRUE(
        backend->registerHotKey(21, 0x100, HotKeyId{GlobalShortcuts::signature, 3}));  // other modifiers
    backend->unregisterHotKey(*first);
    EXPECT_TRUE(backend->registerHotKey(21, 0x300, HotKeyId{GlobalShortcuts::signature, 2}));
}

TEST_F(X11Shortcuts, SuperAndAltStandForControlAndOption) {
    shortcuts->setup(entries);
    // ⌃⌥W: Super+Alt+W.
    other.press({XK_Super_L, XK_Alt_L}, XK_w);
    EXPECT_TRUE(waitFor([&] { return !ran.empty(); }));
    settle();
    EXPECT_EQ(ran, std::vector<std::string>{"capture.window"});
}

TEST_F(X11Shortcuts, HotKeysSurviveAKeyboardMappingChange) {
    shortcuts->setup(entries);
    // Writing the key's own mapping back tells every client that the keyboard changed.
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(other.display(), KeyCode(four), 1, &perCode);
    ASSERT_NE(syms, nullptr);
    XChangeKeyboardMapping(other.display(), int(four), perCode, syms, 1);
    XFree(syms);
    XSync(other.display(), False);
    settle();

    other.press({XK_Control_L, XK_Shift_L}, XK_4);
    EXPECT_TRUE(waitFor([&] { return !ran.empty(); }));
    settle();
    EXPECT_EQ(ran, std::vector<std::string>{"capture.area"});
    EXPECT_EQ(other.grab(four, controlShift), BadAccess);
}

TEST_F(X11Shortcuts, RecorderReadsTheKeyFromTheScanCode) {
    shortcuts->setup(entries);
    QWidget window;
    // What Qt reports for Shift+Ctrl+4 on X11: the shifted symbol, with the key's scan code.
    auto press = [&] {
        QKeyEvent event(QEvent::Type::KeyPress, Qt::Key_Dollar, Qt::ControlModifier | Qt::ShiftModifier, four,
                        XK_dollar, 0, QStringLiteral("$"));
        QApplication::sendEvent(&window, &event);
    };
    shortcuts->begin("capture.markup");
    press();
    EXPECT_EQ(shortcuts->message(), GlobalShortcuts::takenMessage);  // it is ⇧⌘4, the area capture's
    shortcuts->end();

    shortcuts->begin("capture.area");
    press();
    EXPECT_EQ(shortcuts->recording(), std::nullopt);
    EXPECT_EQ(shortcuts->overrides().at("capture.area").shortcut, (Shortcut{21, 0x300, "4"}));
}

TEST_F(X11Shortcuts, AChangedKeyIsReleasedAtOnceAndTheNewOneTakesOver) {
    shortcuts->setup(entries);
    const unsigned three = other.keycode(XK_3), eight = other.keycode(XK_8);
    ASSERT_NE(eight, 0u);
    other.press({XK_Control_L, XK_Shift_L}, XK_3);
    ASSERT_TRUE(waitFor([&] { return !ran.empty(); }));
    settle();
    ASSERT_EQ(ran, std::vector<std::string>{"capture.screen"});

    // The full-screen capture moves from Ctrl+Shift+3 to Ctrl+Shift+8 in the recorder, the key
    // read from its scan code as Qt reports it on X11.
    QWidget window;
    shortcuts->begin("capture.screen");
    QKeyEvent press(QEvent::Type::KeyPress, Qt::Key_Asterisk, Qt::ControlModifier | Qt::ShiftModifier, eight,
                    XK_asterisk, 0, QStringLiteral("*"));
    QApplication::sendEvent(&window, &press);
    ASSERT_EQ(shortcuts->recording(), std::nullopt) << shortcuts->message();
    ASSERT_EQ(shortcuts->shortcut("capture.screen"), (Shortcut{28, 0x300, "8"}));

    // At once: the old combination is ours no more (another program may take it) and does nothing.
    EXPECT_TRUE(other.canGrab(three, controlShift));
    ran.clear();
    for (int i = 0; i < 2; ++i) other.press({XK_Control_L, XK_Shift_L}, XK_3);
    settle(500);
    EXPECT_TRUE(ran.empty()) << "the old key ran " << ran.size() << " times";
    // The new one runs the command, once a press.
    EXPECT_EQ(other.grab(eight, controlShift), BadAccess);
    other.press({XK_Control_L, XK_Shift_L}, XK_8);
    EXPECT_TRUE(waitFor([&] { return !ran.empty(); }));
    settle();
    EXPECT_EQ(ran, std::vector<std::string>{"capture.screen"});
}

// Our windows carry the capture menu, whose items show the hot keys as menu shortcuts. Once the
// system-wide grab of a moved key is gone, the key reaches the focused window: a menu still built
// with it would run the command from there. A change of the keys rebuilds the menus, as the
// delegate asks; the old key then does nothing in our window either.
TEST_F(X11Shortcuts, AMovedKeyDoesNothingInOurWindowsWhoseMenusFollowTheChange) {
    struct Source : StatusMenuSource {
        GlobalShortcuts* keys = nullptr;
        std::vector<std::string> ran;
        std::vector<MenuItem> statusMenuItems() override { return {}; }
        std::vector<MenuItem> captureMenuItems() override {
            MenuItem screen;
            screen.title = "전체 화면 캡처";
            screen.action = MenuAction::command;
            screen.id = "capture.screen";
            screen.keyEquivalent = keys->shortcut("capture.screen");
            return {screen};
        }
        std::vector<MenuItem> recordingMenuItems() override { return {}; }
        StatusIconInputs statusIconInputs() override { return {}; }
        void runCommand(const std::string& id) override { ran.push_back(id); }
        void performMenuAction(MenuAction) override {}
    };
    shortcuts->setup(entries);
    auto source = std::make_shared<Source>();
    source->keys = shortcuts.get();
    StatusItemController menus{StatusItemController::Options{std::make_shared<ManualScheduler>(), dir.path(), {}}};
    menus.attach(source);
    shortcuts->onKeysChanged([&] { menus.rebuildCaptureMenu(); });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setMenuBar(menus.makeMenuBar(&window));
    layout->addWidget(new QWidget);
    window.resize(400, 300);
    menus.rebuildCaptureMenu();
    ASSERT_TRUE(test::showUntilExposed(window));
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); })) << "the window takes the focus";

    shortcuts->begin("capture.screen");
    QKeyEvent press(QEvent::Type::KeyPress, Qt::Key_Asterisk, Qt::ControlModifier | Qt::ShiftModifier,
                    other.keycode(XK_8), XK_asterisk, 0, QStringLiteral("*"));
    QApplication::sendEvent(&window, &press);
    ASSERT_EQ(shortcuts->shortcut("capture.screen"), (Shortcut{28, 0x300, "8"}));
    ASSERT_TRUE(window.isActiveWindow());

    other.press({XK_Control_L, XK_Shift_L}, XK_3);
    settle(500);
    EXPECT_TRUE(source->ran.empty()) << "the window's menu ran " << source->ran.front();
    EXPECT_TRUE(ran.empty());
    // The new key is the hot key's, wherever the focus is.
    other.press({XK_Control_L, XK_Shift_L}, XK_8);
    EXPECT_TRUE(waitFor([&] { return !ran.empty(); }));
    settle();
    EXPECT_EQ(ran, std::vector<std::string>{"capture.screen"});
}

