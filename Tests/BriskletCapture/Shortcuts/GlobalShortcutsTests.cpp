#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

#include "BriskletCapture/Services/CommandTable.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/FakeHotKeyBackend.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;

namespace {

// The real command table, each entry writing its id down when it runs.
class GlobalShortcutsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    std::shared_ptr<test::FakeHotKeyBackend> backend = std::make_shared<test::FakeHotKeyBackend>();
    bool enabled = true;
    std::vector<std::string> ran;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::vector<GlobalShortcuts::Entry> entries;
    QWidget window;

    void SetUp() override {
        shortcuts = std::make_unique<GlobalShortcuts>(
            backend, GlobalShortcuts::Options{&defaults, [this] { return enabled; }});
        auto targets = std::make_shared<CommandTargets>();
        entries = CommandTable::hotKeyEntries(CommandTable::build(targets, CommandTable::Capabilities{.everyFeatureBuilt = true}));
        for (auto& e : entries) e.run = [this, id = e.id] { ran.push_back(id); };
    }

    void start() { shortcuts->setup(entries); }

    uint32_t hotKeyId(const std::string& id) const {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == id; });
        return uint32_t(it - entries.begin()) + 1;
    }

    // The ids that the table's default keys get, session-only rows included or not.
    std::vector<uint32_t> defaultIds(bool session) const {
        std::vector<uint32_t> out;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].defaultShortcut && (session || !entries[i].sessionOnly))
                out.push_back(uint32_t(i) + 1);
        return out;
    }

    void storeOverrides(const std::string& json) {
        defaults.setData(GlobalShortcuts::settingsKey, std::vector<uint8_t>(json.begin(), json.end()));
    }
    GlobalShortcuts::Overrides storedOverrides() {
        return SettingsBox<GlobalShortcuts::Overrides>(GlobalShortcuts::settingsKey, {}, &defaults).load();
    }

    // A key press in one of our windows, as Qt delivers it; true when something consumed it.
    bool key(int qtKey, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers);
        return QApplication::sendEvent(&window, &event) && event.isAccepted();
    }
};

}  // namespace

TEST_F(GlobalShortcutsTest, RegistersTheTableWithIndexIdsAndSessionRowsOnlyInASession) {
    start();
    EXPECT_EQ(backend->liveIds(), defaultIds(false));
    EXPECT_TRUE(backend->holds(21, 0x300));
    EXPECT_FALSE(backend->holds(49, 0x1800));  // record.pause
    EXPECT_TRUE(shortcuts->failed().empty());
    EXPECT_EQ(GlobalShortcuts::shared(), shortcuts.get());

    shortcuts->setSessionActive(true);
    shortcuts->registerKeys();
    EXPECT_EQ(backend->liveIds(), defaultIds(true));
    EXPECT_EQ(backend->live.size(), defaultIds(true).size());  // the old registrations were released

    shortcuts->setSessionActive(false);
    shortcuts->registerKeys();
    EXPECT_FALSE(backend->holds(49, 0x1800));

    // registeredKeys lists session-only rows whether or not they are registered now.
    auto keys = shortcuts->registeredKeys();
    EXPECT_EQ(keys.size(), defaultIds(true).size());
    EXPECT_NE(std::find(keys.begin(), keys.end(), GlobalShortcuts::RegisteredKey{49, 0x1800}), keys.end());
    EXPECT_EQ(shortcuts->groups(), (std::vector<std::string>{"캡처", "녹화", "도구", "기록", "카드"}));
}

TEST_F(GlobalShortcutsTest, APressRunsItsCommandOnceAfterTheCallback) {
    start();
    ASSERT_TRUE(backend->press(21, 0x300));
    EXPECT_TRUE(ran.empty());  // never inside the system's callback
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<std::string>{"capture.area"});

    ran.clear();
    backend->pressId({GlobalShortcuts::signature, 999});
    backend->pressId({0x58585858, hotKeyId("capture.area")});  // someone else's signature
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty());

    // A press that is still queued when the object goes away runs nothing.
    ASSERT_TRUE(backend->press(21, 0x300));
    shortcuts.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(backend->hasHandler());
    EXPECT_TRUE(backend->live.empty());
    EXPECT_EQ(GlobalShortcuts::shared(), nullptr);
}

TEST_F(GlobalShortcutsTest, OverridesReplaceOrClearDefaultsAndUnknownIdsAreHarmless) {
    storeOverrides(
        R"({"capture.area":{"shortcut":{"key":20,"modifiers":4608,"character":"3"}},)"
        R"("capture.screen":{},"no.such":{"shortcut":{"key":1,"modifiers":256,"character":"S"}}})");
    start();
    EXPECT_EQ(shortcuts->shortcut("capture.area"), (Shortcut{20, 0x1200, "3"}));
    EXPECT_EQ(shortcuts->shortcut("capture.screen"), std::nullopt);  // cleared despite its default ⇧⌘3
    EXPECT_EQ(shortcuts->shortcut("capture.window"), (Shortcut{13, 0x1800, "W"}));
    EXPECT_EQ(shortcuts->shortcut("no.such"), (Shortcut{1, 0x100, "S"}));
    EXPECT_EQ(shortcuts->shortcut("unknown"), std::nullopt);
    EXPECT_TRUE(backend->holds(20, 0x1200));
    EXPECT_FALSE(backend->holds(21, 0x300));
    EXPECT_FALSE(backend->holds(20, 0x300));
    EXPECT_FALSE(backend->holds(1, 0x100));  // an id the table does not know registers nothing
    EXPECT_EQ(backend->liveIds().size(), defaultIds(false).size() - 1);
}

TEST_F(GlobalShortcutsTest, RefusedCombinationsAreListedAndTheRestStillRegister) {
    backend->heldElsewhere = {{21, 0x300}, {8, 0x1800}};
    start();
    EXPECT_EQ(shortcuts->failed(), (std::vector<std::string>{"영역 캡처", "화면 색상 추출"}));
    EXPECT_EQ(backend->live.size(), defaultIds(false).size() - 2);

    backend->heldElsewhere.clear();
    shortcuts->registerKeys();
    EXPECT_TRUE(shortcuts->failed().empty());
    EXPECT_TRUE(backend->holds(21, 0x300));
}

TEST_F(GlobalShortcutsTest, SwitchedOffMeansNoCommandKeysButTemporaryKeysWork) {
    backend->heldElsewhere = {{21, 0x300}};
    start();
    ASSERT_FALSE(shortcuts->failed().empty());
    enabled = false;
    shortcuts->registerKeys();
    EXPECT_TRUE(backend->live.empty());
    EXPECT_TRUE(shortcuts->failed().empty());

    int escapes = 0;
    auto id = shortcuts->addTemporary(53, 0, [&] { ++escapes; });
    ASSERT_EQ(id, 10001u);
    ASSERT_TRUE(backend->press(53, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(escapes, 1);
}

TEST_F(GlobalShortcutsTest, TemporaryIdsCountOnAfterRefusalsAndOutliveRegistration) {
    start();
    backend->heldElsewhere = {{53, 0}};
    int runs = 0;
    EXPECT_EQ(shortcuts->addTemporary(53, 0, [&] { ++runs; }), std::nullopt);  // 10001, refused
    auto second = shortcuts->addTemporary(53, 0x100, [&] { ++runs; });
    EXPECT_EQ(second, 10002u);
    EXPECT_EQ(shortcuts->addTemporary(-1, 0, [] {}), std::nullopt);                 // 10003
    EXPECT_EQ(shortcuts->addTemporary(53, int64_t(1) << 32, [] {}), std::nullopt);  // 10004
    EXPECT_EQ(shortcuts->addTemporary(124, 0, [] {}), 10005u);

    // Command registration comes and goes; temporary keys stay.
    shortcuts->begin("capture.area");
    EXPECT_TRUE(backend->holds(53, 0x100));
    shortcuts->end();
    shortcuts->clearRegistrations();
    EXPECT_TRUE(backend->holds(53, 0x100));
    ASSERT_TRUE(backend->press(53, 0x100));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    shortcuts->removeTemporary(std::nullopt);
    shortcuts->removeTemporary(424242u);
    EXPECT_TRUE(backend->holds(53, 0x100));
    shortcuts->removeTemporary(second);
    EXPECT_FALSE(backend->holds(53, 0x100));
    EXPECT_TRUE(backend->holds(124, 0));
}

TEST_F(GlobalShortcutsTest, RecorderRefusalsKeepRecordingAndChangeNothing) {
    struct Case {
        const char* command;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* message;
    } cases[] = {
        {"capture.area", Qt::Key_Q, Qt::ControlModifier, "Ctrl+Q은 앱 안에서 이미 써요."},
        {"tools.color", Qt::Key_Comma, Qt::ControlModifier, "Ctrl+,은 앱 안에서 이미 써요."},
        {"capture.screen", Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier,
         "앱에서 이미 쓰는 단축키예요."},
        // record.pause's key is taken even while no recording runs and it is not registered.
        {"capture.markup", Qt::Key_Space, Qt::MetaModifier | Qt::AltModifier, "앱에서 이미 쓰는 단축키예요."},
        {"capture.area", Qt::Key_A, Qt::ShiftModifier, "Ctrl, Alt, Super 중 하나를 포함해 주세요."},
        {"capture.area", Qt::Key_A, Qt::NoModifier, "Ctrl, Alt, Super 중 하나를 포함해 주세요."},
        // A key outside the key table gives no characters.
        {"capture.area", Qt::Key_Hangul, Qt::ControlModifier,
         "Ctrl, Alt, Super 중 하나를 포함해 주세요."},
    };
    start();
    for (const auto& c : cases) {
        shortcuts->begin(c.command);
        EXPECT_EQ(shortcuts->message(), GlobalShortcuts::promptMessage);
        EXPECT_TRUE(backend->live.empty()) << "no command key may fire while recording";
        EXPECT_TRUE(key(c.key, c.modifiers)) << c.message;
        EXPECT_EQ(shortcuts->message(), c.message);
        EXPECT_EQ(shortcuts->recording(), c.command);
        EXPECT_TRUE(backend->live.empty());
        EXPECT_TRUE(shortcuts->overrides().empty());
        EXPECT_TRUE(storedOverrides().empty());
    }
    shortcuts->end();
    EXPECT_EQ(backend->liveIds(), defaultIds(false));
}

TEST_F(GlobalShortcutsTest, RecorderStoresAcceptedCombinations) {
    start();
    // Its own default is accepted and stored as an override all the same.
    shortcuts->begin("capture.area");
    EXPECT_TRUE(key(Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(shortcuts->recording(), std::nullopt);
    EXPECT_EQ(shortcuts->message(), "");
    EXPECT_EQ(storedOverrides().at("capture.area").shortcut, (Shortcut{21, 0x300, "4"}));

    // Super is ⌃, Alt is ⌥.
    shortcuts->begin("capture.markup");
    EXPECT_TRUE(key(Qt::Key_P, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier));
    Shortcut expected{35, 0x1a00, "P"};
    EXPECT_EQ(shortcuts->shortcut("capture.markup"), expected);
    EXPECT_EQ(expected.label(), "⌃⌥⇧P");
    EXPECT_TRUE(backend->holds(35, 0x1a00));
    EXPECT_EQ(backend->liveIds().size(), defaultIds(false).size() + 1);

    // A later instance reads them back.
    GlobalShortcuts again(std::make_shared<test::FakeHotKeyBackend>(),
                          GlobalShortcuts::Options{&defaults, nullptr});
    again.setup(entries);
    EXPECT_EQ(again.shortcut("capture.markup"), expected);
}

TEST_F(GlobalShortcutsTest, RecorderEscapeCancelsAndDeleteClears) {
    storeOverrides(R"({"capture.area":{"shortcut":{"key":20,"modifiers":4608,"character":"3"}}})");
    start();
    const auto before = storedOverrides();

    shortcuts->begin("capture.area");
    ASSERT_TRUE(backend->live.empty());
    EXPECT_TRUE(key(Qt::Key_Escape, Qt::ControlModifier));
    EXPECT_EQ(shortcuts->recording(), std::nullopt);
    EXPECT_EQ(storedOverrides(), before);
    EXPECT_TRUE(backend->holds(20, 0x1200));

    struct Case {
        const char* command;
        int key;
    } clears[] = {{"capture.area", Qt::Key_Backspace}, {"capture.window", Qt::Key_Delete}};
    for (const auto& c : clears) {
        shortcuts->begin(c.command);
        EXPECT_TRUE(key(c.key, Qt::NoModifier));
        EXPECT_EQ(shortcuts->recording(), std::nullopt);
        EXPECT_EQ(storedOverrides().at(c.command), GlobalShortcuts::Override{}) << c.command;
        EXPECT_EQ(shortcuts->shortcut(c.command), std::nullopt);
    }
    EXPECT_FALSE(backend->holds(20, 0x1200));
    EXPECT_FALSE(backend->holds(13, 0x1800));
}

TEST_F(GlobalShortcutsTest, RecorderIgnoresModifierPressesAndSessionChanges) {
    start();
    shortcuts->begin("capture.area");
    EXPECT_FALSE(key(Qt::Key_Control, Qt::ControlModifier));  // passed on, still waiting
    EXPECT_FALSE(key(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(shortcuts->message(), GlobalShortcuts::promptMessage);

    shortcuts->setSessionActive(true);
    shortcuts->registerKeys();
    EXPECT_TRUE(backend->live.empty());
    EXPECT_TRUE(shortcuts->failed().empty());

    shortcuts->end();
    EXPECT_EQ(backend->liveIds(), defaultIds(true));
    // Without a recorder, key presses in our windows are none of its business.
    EXPECT_FALSE(key(Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier));
}

TEST_F(GlobalShortcutsTest, RestoreByGroupOrEverything) {
    storeOverrides(R"({"capture.area":{"shortcut":{"key":20,"modifiers":4608,"character":"3"}},)"
                   R"("capture.screen":{},"tools.color":{}})");
    start();
    shortcuts->restore(std::string("캡처"));
    EXPECT_EQ(storedOverrides(), (GlobalShortcuts::Overrides{{"tools.color", GlobalShortcuts::Override{}}}));
    EXPECT_TRUE(backend->holds(21, 0x300));
    EXPECT_TRUE(backend->holds(20, 0x300));
    EXPECT_FALSE(backend->holds(8, 0x1800));

    shortcuts->restore();
    EXPECT_TRUE(storedOverrides().empty());
    EXPECT_EQ(backend->liveIds(), defaultIds(false));
}

// Temporary ids count from 10001 and command ids are table indexes + 1: in a table that long the
// numbers meet, and each key must still run its own closure.
TEST_F(GlobalShortcutsTest, TemporaryAndCommandKeysNeverShareAnId) {
    std::vector<GlobalShortcuts::Entry> long_(GlobalShortcuts::firstTemporaryId);
    for (size_t i = 0; i < long_.size(); ++i) long_[i].id = "row." + std::to_string(i);
    long_.back().defaultShortcut = Shortcut{21, 0x300, "4"};
    long_.back().run = [this] { ran.push_back("command"); };
    shortcuts->setup(long_);
    ASSERT_EQ(backend->liveIds(), std::vector<uint32_t>{GlobalShortcuts::firstTemporaryId});
    ASSERT_EQ(shortcuts->addTemporary(53, 0, [this] { ran.push_back("temporary"); }),
              GlobalShortcuts::firstTemporaryId);

    ASSERT_TRUE(backend->press(21, 0x300));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<std::string>{"command"});
    ran.clear();
    ASSERT_TRUE(backend->press(53, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<std::string>{"temporary"});
}

// A changed key: the old registration is released before the new one is asked for, and a press of
// the old key still queued when the change lands runs nothing.
TEST_F(GlobalShortcutsTest, AChangeReleasesTheOldKeyBeforeTakingTheNewOne) {
    struct LoggingBackend : test::FakeHotKeyBackend {
        std::vector<std::string> calls;
        std::optional<platform::HotKeyRef> registerHotKey(uint32_t keyCode, uint32_t modifiers,
                                                          platform::HotKeyId id) override {
            calls.push_back("take " + std::to_string(keyCode));
            return FakeHotKeyBackend::registerHotKey(keyCode, modifiers, id);
        }
        void unregisterHotKey(platform::HotKeyRef ref) override {
            if (auto it = live.find(ref); it != live.end()) calls.push_back("release " + std::to_string(it->second.keyCode));
            FakeHotKeyBackend::unregisterHotKey(ref);
        }
    };
    auto logging = std::make_shared<LoggingBackend>();
    shortcuts = std::make_unique<GlobalShortcuts>(logging, GlobalShortcuts::Options{&defaults, nullptr});
    shortcuts->setup(entries);
    ASSERT_TRUE(logging->press(20, 0x300));  // Ctrl+Shift+3, not yet handled
    logging->calls.clear();
    shortcuts->begin("capture.screen");
    ASSERT_TRUE(key(Qt::Key_8, Qt::ControlModifier | Qt::ShiftModifier));
    const auto& calls = logging->calls;
    const auto released = std::find(calls.begin(), calls.end(), "release 20");
    const auto taken = std::find(calls.begin(), calls.end(), "take 28");
    ASSERT_NE(released, calls.end());
    ASSERT_NE(taken, calls.end());
    EXPECT_LT(released, taken);
    EXPECT_EQ(std::count(taken, calls.end(), "take 20"), 0) << "the old key is not taken again";
    EXPECT_FALSE(logging->holds(20, 0x300));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty()) << "the press that waited ran " << ran.front();
}

