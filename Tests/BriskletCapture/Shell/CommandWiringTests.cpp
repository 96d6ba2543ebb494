// The delegate's command table: every row in the action registry and among the hot keys, each
// command reaching its service (or saying the feature is missing), the hot keys following the
// recording session and the preferences, and the menus and their fixed items.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "Shell.h"
#include "Support/FakeHotKeyBackend.h"

using namespace capture;
using capture::test::Shell;
using State = app::RecordingState;
using Mode = app::CaptureService::Mode;

namespace {

// Counts the registrations the system is asked for, per combination.
class CountingBackend : public test::FakeHotKeyBackend {
public:
    std::optional<platform::HotKeyRef> registerHotKey(uint32_t keyCode, uint32_t modifiers,
                                                      platform::HotKeyId id) override {
        ++asked[{keyCode, modifiers}];
        return FakeHotKeyBackend::registerHotKey(keyCode, modifiers, id);
    }
    std::map<std::pair<uint32_t, uint32_t>, int> asked;
};

constexpr std::pair<uint32_t, uint32_t> kArea{21, 0x300};    // ⇧⌘4
constexpr std::pair<uint32_t, uint32_t> kPause{49, 0x1800};  // ⌃⌥Space

// A shell whose delegate has the real hot keys over a fake keyboard.
struct RealKeys {
    Shell s;
    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>();
    std::shared_ptr<app::GlobalShortcuts> shortcuts = std::make_shared<app::GlobalShortcuts>(
        backend, app::GlobalShortcuts::Options{&s.defaults, [this] { return s.preferences().useShortcuts; }});

    RealKeys() {
        app::AppDependencies d = s.dependencies();
        d.shortcuts = shortcuts;
        s.launch(std::move(d));
    }
};

void drain() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

std::vector<std::string> lines(const std::vector<app::MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.title);
    return out;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(Commands, EveryRowReachesTheRegistryAndTheHotKeysInTableOrder) {
    RealKeys k;
    const std::vector<app::Command> table =
        app::CommandTable::build(std::make_shared<app::CommandTargets>(), app::CommandTable::Capabilities{.everyFeatureBuilt = true});
    ASSERT_EQ(table.size(), 34u);
    const auto& actions = k.s.registry.actions();
    ASSERT_EQ(actions.size(), table.size());
    std::vector<uint32_t> keyed;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(actions[i].id, table[i].id);
        EXPECT_EQ(actions[i].title, table[i].title);
        EXPECT_EQ(actions[i].defaultShortcut,
                  table[i].shortcut ? std::optional<std::string>(table[i].shortcut->pcLabel()) : std::nullopt);
        if (table[i].shortcut && !table[i].sessionOnly) keyed.push_back(static_cast<uint32_t>(i + 1));
    }
    EXPECT_EQ(actions.front().defaultShortcut, std::optional<std::string>("Ctrl+Shift+4"));
    EXPECT_EQ(k.shortcuts->entries().size(), table.size()) << "every row is an entry, in the menu or not";
    EXPECT_EQ(k.backend->liveIds(), keyed) << "18 keys: all defaults but the session-only pause";
    EXPECT_TRUE(k.backend->hasHandler());
    EXPECT_TRUE(k.shortcuts->failed().empty());

    // A press of ⇧⌘4 runs the area capture once the event loop turns, and says so in the log.
    ASSERT_TRUE(k.backend->press(kArea.first, kArea.second));
    EXPECT_TRUE(k.s.capture->modes.empty()) << "never inside the key event";
    drain();
    EXPECT_EQ(k.s.capture->modes, std::vector<Mode>{Mode::area});
    EXPECT_EQ(k.s.logCount("[info] [app] command capture.area"), 1u) << k.s.logText();

    // Registering again does not duplicate anything.
    k.s.delegate->registerActions();
    EXPECT_EQ(k.s.registry.actions().size(), 34u);
    EXPECT_EQ(k.backend->asked[kArea], 1);
}

TEST(Commands, CommandsWhoseFeatureIsNotBuiltTakeNoKeyAndHaveNoMenuItem) {
    Shell s;
    auto backend = std::make_shared<CountingBackend>();
    auto shortcuts = std::make_shared<app::GlobalShortcuts>(
        backend, app::GlobalShortcuts::Options{&s.defaults, [&s] { return s.preferences().useShortcuts; }});
    app::AppDependencies d = s.dependencies();
    d.commands = {};  // this build's own answer of what is built
    d.shortcuts = shortcuts;
    d.updater = nullptr;
    s.launch(std::move(d));

    // Every row still runs by id, but only the built ones are offered.
    const auto& actions = s.registry.actions();
    ASSERT_EQ(actions.size(), 34u);
    std::vector<std::string> built, notBuilt, entries;
    for (const auto& a : actions) (a.available ? built : notBuilt).push_back(a.id);
    for (const auto& e : shortcuts->entries()) entries.push_back(e.id);
    EXPECT_EQ(entries, built) << "the key lists (settings, sheet, onboarding) show built commands only";
    EXPECT_TRUE(notBuilt.empty()) << notBuilt.front();
    for (const char* id : {"tools.color", "tools.ruler", "tools.qr", "tools.combine", "tools.video", "capture.translate",
                           "capture.scroll", "record.screen", "record.area", "record.window", "record.gif", "record.pause",
                           "record.stop", "record.restart", "record.delete"})
        EXPECT_TRUE(has(built, id)) << id;
    EXPECT_EQ(backend->asked[kArea], 1);
    EXPECT_EQ(backend->asked[kPause], 0) << "the pause key is taken only while a recording runs";
    EXPECT_EQ((backend->asked[{23, 0x300}]), 1) << "screen recording is built and takes its key";
    EXPECT_EQ((backend->asked[{22, 0x300}]), 1) << "the scrolling capture is built and takes its key";
    EXPECT_EQ((backend->asked[{8, 0x1800}]), 1) << "the colour picker is built and takes its key";

    s.quickAccess->closedCards = true;
    std::vector<std::string> offered;
    std::function<void(const std::vector<app::MenuItem>&)> collect = [&](const std::vector<app::MenuItem>& items) {
        for (const auto& item : items) {
            if (item.action == app::MenuAction::command) offered.push_back(item.id);
            if (item.action == app::MenuAction::checkForUpdates) offered.push_back("updates");
            collect(item.items);
        }
    };
    collect(s.delegate->statusMenuItems());
    collect(s.delegate->captureMenuItems());
    collect(s.delegate->recordingMenuItems());
    EXPECT_TRUE(has(offered, "capture.area"));
    EXPECT_TRUE(has(offered, "card.restoreClosed"));
    for (const std::string& id : notBuilt) EXPECT_FALSE(has(offered, id)) << id;
    EXPECT_FALSE(has(offered, "updates")) << "no updater in this build";
    EXPECT_TRUE(has(offered, "record.area"));
}

TEST(Commands, EachCommandReachesItsService) {
    struct Case {
        const char* id;
        std::function<void(Shell&)> before;
        std::vector<std::string> calls;  // expected among the calls the command makes
        std::optional<std::pair<std::string, std::optional<std::string>>> notice;
    };
    auto recording = [](State state) { return [state](Shell& s) { s.recording->setState(state); }; };
    const Case cases[] = {
        {"capture.area", nullptr, {"capture.start"}, std::nullopt},
        {"capture.scroll", nullptr, {"scroll.choose"}, std::nullopt},
        {"capture.scroll", recording(State::preparing), {}, {{"녹화 중에는 스크롤 캡처를 쓸 수 없어요", {}}}},
        {"record.area", nullptr, {"recording.start record.area"}, std::nullopt},
        {"record.screen", recording(State::paused), {"recording.stop"}, std::nullopt},
        {"record.pause", recording(State::recording), {"recording.flipPause"}, std::nullopt},
        {"record.pause", [](Shell& s) { s.recording->isConfirming = true; }, {}, std::nullopt},
        {"record.stop", nullptr, {"recording.stop"}, std::nullopt},
        {"record.restart", nullptr, {"recording.restart"}, std::nullopt},
        {"record.delete", nullptr, {"recording.delete"}, std::nullopt},
        {"history.open", nullptr, {"history.toggle"}, std::nullopt},
        {"card.editLatest", nullptr, {"cards.editNewest"}, std::nullopt},
        {"card.restoreClosed",
         [](Shell& s) { s.quickAccess->reopens = true; },
         {"cards.restoreLastClosed"},
         std::nullopt},
        {"card.restoreClosed",
         nullptr,
         {"cards.restoreLastClosed"},
         {{"다시 열 수 있는 닫은 카드가 없어요", {}}}},
        {"tools.color", nullptr, {"sampler.sample"}, std::nullopt},
        {"tools.ruler", nullptr, {"capture.chooseRegion"}, std::nullopt},
        {"tools.qr", nullptr, {"files.choose"}, std::nullopt},
        {"tools.combine", nullptr, {"files.choose"}, std::nullopt},
        {"tools.image", nullptr, {"files.choose"}, std::nullopt},
        {"tools.video", [](Shell& s) { s.windows->videoEditorBuilt = true; }, {"files.choose"}, std::nullopt},
        // Windows without a video editor say so.
        {"tools.video", nullptr, {}, {{"이 기능을 아직 쓸 수 없어요.", "동영상 편집…"}}},
        {"help.shortcuts", nullptr, {}, {{"이 기능을 아직 쓸 수 없어요.", "단축키 목록"}}},
    };
    for (const auto& c : cases) {
        Shell s;
        s.launch();
        if (c.before) c.before(s);
        s.calls.calls.clear();
        s.notices->shown.clear();
        s.registry.perform(c.id);
        for (const auto& call : c.calls) EXPECT_TRUE(s.calls.has(call)) << c.id << ": " << call;
        const std::vector<std::string> quiet = {"capture.start", "scroll.choose", "recording.flipPause"};
        for (const auto& call : quiet) {
            if (std::find(c.calls.begin(), c.calls.end(), call) == c.calls.end()) {
                EXPECT_FALSE(s.calls.has(call)) << c.id << ": " << call;
            }
        }
        if (c.notice) {
            ASSERT_EQ(s.notices->shown.size(), 1u) << c.id;
            EXPECT_EQ(s.notices->shown[0], *c.notice) << c.id;
        } else {
            EXPECT_TRUE(s.notices->shown.empty()) << c.id;
        }
        EXPECT_EQ(s.logCount(std::string("[app] command ") + c.id), 1u) << c.id;
    }

    // The capture rows hand over their own mode.
    Shell s;
    s.launch();
    for (const char* id :
         {"capture.freeze", "capture.cutout", "capture.translate", "capture.toolbar", "capture.timerScreen"})
        s.registry.perform(id);
    EXPECT_EQ(s.capture->modes, (std::vector<Mode>{Mode::frozen, Mode::cutout, Mode::translate, Mode::toolbar,
                                                   Mode::timerScreen}));
    s.scheduler->advance(1);  // the launch task holds the delegate until it has run
    std::weak_ptr<app::AppDelegate> weak = s.delegate;
    s.delegate.reset();
    ASSERT_TRUE(weak.expired());
    s.registry.perform("capture.area");
    EXPECT_EQ(s.capture->modes.size(), 5u) << "rows do nothing once the delegate is gone";
}

TEST(Commands, CaptureModesWhoseToolIsMissingAreRefusedBeforeTheCaptureStarts) {
    Shell s;
    s.launch();
    s.capture->missing = {Mode::ocr, Mode::cutout, Mode::translate, Mode::toolbar};
    struct Case {
        const char* id;
        const char* title;
    } cases[] = {{"capture.ocr", "글자 캡처"},
                 {"capture.cutout", "피사체 추출"},
                 {"capture.translate", "캡처해서 번역"},
                 {"capture.toolbar", "올인원 도구막대"}};
    for (const Case& c : cases) {
        s.notices->shown.clear();
        s.registry.perform(c.id);
        EXPECT_TRUE(s.capture->modes.empty()) << c.id << ": no selection may open";
        ASSERT_EQ(s.notices->shown.size(), 1u) << c.id;
        EXPECT_EQ(s.notices->shown[0], std::make_pair(std::string(app::AppDelegate::unavailableNotice),
                                                      std::optional<std::string>(c.title)));
    }
    // A mode whose tool is there goes through.
    s.notices->shown.clear();
    s.registry.perform("capture.markup");
    EXPECT_EQ(s.capture->modes, std::vector<Mode>{Mode::markup});
    EXPECT_TRUE(s.notices->shown.empty());
}

TEST(Commands, WithoutTheirServicesCommandsSayTheFeatureIsMissing) {
    Shell s;
    app::AppDependencies d = s.dependencies();
    d.makeCapture = nullptr;
    d.makeRecording = nullptr;
    d.makeHistoryPanel = nullptr;
    d.makeQuickAccess = nullptr;
    d.makeScrollCapture = nullptr;
    d.windows = nullptr;
    d.updater = nullptr;
    s.launch(std::move(d));
    ASSERT_EQ(s.registry.actions().size(), 34u) << "the table is complete whatever the build has";
    s.notices->shown.clear();
    struct Case {
        const char* id;
        std::optional<std::string> detail;  // of the missing-feature notice; none: another reaction
    } cases[] = {{"capture.area", "영역 캡처"},         {"capture.scroll", "스크롤 캡처"},
                 {"record.screen", "화면 녹화"},        {"history.open", "캡처 기록"},
                 {"card.editLatest", "최근 카드 편집"}, {"record.pause", std::nullopt},
                 {"record.stop", std::nullopt}};
    for (const auto& c : cases) {
        s.notices->shown.clear();
        s.registry.perform(c.id);
        if (c.detail) {
            ASSERT_EQ(s.notices->shown.size(), 1u) << c.id;
            EXPECT_EQ(s.notices->shown[0].first, app::AppDelegate::unavailableNotice);
            EXPECT_EQ(s.notices->shown[0].second, c.detail);
        } else {
            EXPECT_TRUE(s.notices->shown.empty()) << c.id << ": nothing to stop or pause";
        }
    }
    EXPECT_EQ(s.logCount("[warning] [app] capture mode area is not available in this build"), 1u)
        << s.logText();
    s.notices->shown.clear();
    s.registry.perform("card.restoreClosed");
    ASSERT_EQ(s.notices->shown.size(), 1u);
    EXPECT_EQ(s.notices->shown[0].first, "다시 열 수 있는 닫은 카드가 없어요");

    // The fixed items of the status menu that need a missing window or updater say so too.
    for (auto action :
         {app::MenuAction::settings, app::MenuAction::openPermissions, app::MenuAction::checkForUpdates}) {
        s.notices->shown.clear();
        s.delegate->performMenuAction(action);
        ASSERT_EQ(s.notices->shown.size(), 1u) << static_cast<int>(action);
        EXPECT_EQ(s.notices->shown[0], (std::pair<std::string, std::optional<std::string>>{
                                           app::AppDelegate::unavailableNotice, std::nullopt}));
    }
}

TEST(Commands, RecordingSessionChangesRegisterTheKeysAgainOnce) {
    RealKeys k;
    const uint32_t pauseId = 20;  // "record.pause" is row 19 of the 34
    ASSERT_EQ(k.shortcuts->entries().at(pauseId - 1).id, "record.pause");
    struct Step {
        State state;
        int passes;  // registration passes so far
        bool pauseKey;
    } steps[] = {{State::preparing, 1, false}, {State::recording, 2, true}, {State::paused, 2, true},
                 {State::recording, 2, true},  {State::saving, 3, false},   {State::idle, 3, false}};
    for (const auto& step : steps) {
        k.s.recording->setState(step.state);
        EXPECT_EQ(k.backend->asked[kArea], step.passes) << static_cast<int>(step.state);
        const auto live = k.backend->liveIds();
        EXPECT_EQ(std::count(live.begin(), live.end(), pauseId) == 1, step.pauseKey)
            << static_cast<int>(step.state);
    }
    // While the session runs, ⌃⌥Space flips the pause.
    k.s.recording->setState(State::recording);
    ASSERT_TRUE(k.backend->press(kPause.first, kPause.second));
    drain();
    EXPECT_TRUE(k.s.calls.has("recording.flipPause"));
}

TEST(Commands, TheShortcutSwitchAppliesAtOnce) {
    RealKeys k;
    ASSERT_EQ(k.backend->liveIds().size(), 18u);
    auto change = [&](bool on) {
        CapturePreferences before = k.s.preferences();
        k.s.setPreferences([on](CapturePreferences& p) { p.useShortcuts = on; });
        k.s.delegate->preferencesChanged(before, k.s.preferences());
    };
    change(false);
    EXPECT_TRUE(k.backend->liveIds().empty());
    change(false);
    EXPECT_EQ(k.backend->asked[kArea], 1) << "nothing changed, nothing registered";
    change(true);
    EXPECT_EQ(k.backend->liveIds().size(), 18u);
}

TEST(Commands, TeardownReleasesTheKeysAndTheHandler) {
    RealKeys k;
    auto temporary = k.shortcuts->addTemporary(53, 0, [] {});
    ASSERT_TRUE(temporary);
    k.shortcuts->begin("capture.area");
    k.s.delegate->applicationWillTerminate();
    EXPECT_FALSE(k.shortcuts->recording()) << "the recorder ended first";
    EXPECT_FALSE(k.backend->holds(kArea.first, kArea.second));
    EXPECT_FALSE(k.backend->hasHandler());
}

TEST(Menus, PreferenceChangesApplyOnlyWhatChanged) {
    struct Case {
        const char* name;
        std::function<void(CapturePreferences&)> change;
        std::vector<std::string> calls;
    } cases[] = {
        {"nothing", [](CapturePreferences&) {}, {}},
        {"useShortcuts", [](CapturePreferences& p) { p.useShortcuts = false; }, {"shortcuts.register"}},
        {"showMenuBarIcon",
         [](CapturePreferences& p) { p.showMenuBarIcon = false; },
         {"status.updateStatus"}},
        {"menuBarSymbol",
         [](CapturePreferences& p) { p.menuBarSymbol = "scissors"; },
         {"status.updateStatus"}},
        {"hideDesktopIcons",
         [](CapturePreferences& p) { p.hideDesktopIcons = true; },
         {"screenSource.invalidate"}},
        {"hideWidgets", [](CapturePreferences& p) { p.hideWidgets = true; }, {"screenSource.invalidate"}},
        // Hiding stays on either way: the window list needs no new exclusions.
        {"icons to widgets",
         [](CapturePreferences& p) { p.hideDesktopIcons = false, p.hideWidgets = true; },
         {}},
        {"includeOwnApp", [](CapturePreferences& p) { p.includeOwnApp = true; }, {"screenSource.invalidate"}},
        {"cardScale", [](CapturePreferences& p) { p.cardScale = 1.5; }, {"cards.refreshPreferences"}},
        {"cardOnLeft", [](CapturePreferences& p) { p.cardOnLeft = true; }, {"cards.refreshPreferences"}},
        {"cardAutoClose",
         [](CapturePreferences& p) { p.cardAutoClose = false; },
         {"cards.refreshPreferences"}},
        {"cardSlots",
         [](CapturePreferences& p) { p.cardSlots.topLeft = CardAction::pin; },
         {"cards.refreshPreferences"}},
        {"unrelated", [](CapturePreferences& p) { p.timer = 10, p.copy = false; }, {}},
    };
    const std::vector<std::string> watched = {"shortcuts.register", "status.updateStatus",
                                              "screenSource.invalidate", "cards.refreshPreferences"};
    for (const auto& c : cases) {
        Shell s;
        s.launch();
        CapturePreferences before;
        before.hideDesktopIcons = std::string(c.name) == "icons to widgets";
        CapturePreferences after = before;
        c.change(after);
        s.calls.calls.clear();
        s.appearances.clear();
        s.delegate->preferencesChanged(before, after);
        std::vector<std::string> got;
        for (const auto& call : s.calls.calls)
            if (std::find(watched.begin(), watched.end(), call) != watched.end()) got.push_back(call);
        EXPECT_EQ(got, c.calls) << c.name;
        EXPECT_TRUE(s.appearances.empty()) << c.name;
    }

    Shell s;
    s.launch();
    CapturePreferences before, after;
    after.appearance = "dark";
    after.diagnostics = false;
    after.diagnosticsDays = 9;
    s.appearances.clear();
    s.delegate->preferencesChanged(before, after);
    EXPECT_EQ(s.appearances, std::vector<app::AppearanceMode>{app::AppearanceMode::dark});
    EXPECT_FALSE(s.diagnostics.enabled());
    EXPECT_EQ(s.diagnostics.retentionDays(), 9);
}

TEST(Menus, TheFixedItemsActions) {
    Shell s;
    s.launch();
    s.recording->setState(State::recording);
    struct Case {
        app::MenuAction action;
        std::function<void(Shell&)> before;
        std::vector<std::string> calls;
    } cases[] = {
        {app::MenuAction::togglePause, nullptr, {"recording.flipPause"}},
        {app::MenuAction::togglePause, [](Shell& s) { s.recording->isConfirming = true; }, {}},
        {app::MenuAction::stopRecording, nullptr, {"recording.stop"}},
        {app::MenuAction::settings, nullptr, {"windows.openSettings"}},
        {app::MenuAction::closeAllPins, nullptr, {"cards.closeAllPins"}},
        {app::MenuAction::checkForUpdates, nullptr, {"updater.check user"}},
    };
    for (const auto& c : cases) {
        s.recording->isConfirming = false;
        if (c.before) c.before(s);
        s.calls.calls.clear();
        s.delegate->performMenuAction(c.action);
        s.main->drain();
        std::vector<std::string> got;
        for (const auto& call : s.calls.calls)
            if (call.rfind("recording.", 0) == 0 || call.rfind("windows.", 0) == 0 ||
                call.rfind("cards.", 0) == 0 || call.rfind("updater.", 0) == 0)
                got.push_back(call);
        EXPECT_EQ(got, c.calls) << static_cast<int>(c.action);
    }
    s.delegate->performMenuAction(app::MenuAction::settings);
    s.delegate->performMenuAction(app::MenuAction::openPermissions);
    EXPECT_EQ(s.windows->settings.back(), std::optional<std::string>("permissions"));
    EXPECT_EQ(s.windows->settings[s.windows->settings.size() - 2], std::nullopt);

    // Quitting goes through the check: refused while recording, allowed once idle.
    s.delegate->performMenuAction(app::MenuAction::quit);
    EXPECT_FALSE(s.calls.has("exit"));
    s.recording->setState(State::idle);
    s.delegate->performMenuAction(app::MenuAction::quit);
    EXPECT_TRUE(s.calls.has("exit"));
}

TEST(Menus, HidingDesktopIconsIsSavedAppliedAndShownChecked) {
    Shell s;
    s.launch();
    auto checked = [&] {
        for (const auto& item : s.delegate->statusMenuItems())
            if (item.action == app::MenuAction::toggleDesktopIcons) return item.checked.value_or(false);
        ADD_FAILURE() << "no desktop icon item";
        return false;
    };
    EXPECT_FALSE(checked());
    s.calls.calls.clear();
    s.delegate->performMenuAction(app::MenuAction::toggleDesktopIcons);
    EXPECT_TRUE(s.preferences().hideDesktopIcons);
    EXPECT_TRUE(s.calls.has("screenSource.invalidate"));
    EXPECT_TRUE(checked());
    s.delegate->toggleDesktopIcons();
    EXPECT_FALSE(s.preferences().hideDesktopIcons);
    EXPECT_EQ(s.calls.count("screenSource.invalidate"), 2u);
}

TEST(Menus, BuiltFromTheLiveStateOfTheControllers) {
    Shell s;
    s.launch();
    EXPECT_EQ(s.statusMenu->source.lock().get(), s.delegate.get()) << "the menus take their content from it";
    // The clock has 3 s recorded and a stretch running for 2 s (uptime is 1 s at the start).
    s.recording->recordingClock = RecordingClock{3, -1.0};
    s.recording->title = "00:05";
    s.recording->setState(State::recording);
    s.quickAccess->closedCards = true;
    s.quickAccess->pins = 3;
    s.screenAllowed = false;
    s.setPreferences([](CapturePreferences& p) { p.timer = 5; });

    const auto status = lines(s.delegate->statusMenuItems());
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[0], "녹화 정지  00:05");
    EXPECT_EQ(status[1], "녹화 일시정지");
    EXPECT_TRUE(has(status, "타이머 영역 캡처 (5초)"));
    EXPECT_TRUE(has(status, "최근 닫은 카드 다시 열기"));
    EXPECT_TRUE(has(status, "고정 창 모두 닫기 (3)"));
    EXPECT_TRUE(has(status, "화면 기록 권한 허용…"));
    EXPECT_EQ(lines(s.delegate->recordingMenuItems()).at(0), "녹화 정지  00:05");
    EXPECT_EQ(s.delegate->captureMenuItems().size(), 15u);

    const app::StatusIconInputs inputs = s.delegate->statusIconInputs();
    EXPECT_EQ(inputs.recording, State::recording);
    EXPECT_EQ(inputs.menuBarTitle, "00:05");
    EXPECT_EQ(inputs.menuBarSymbol, "camera.viewfinder");

    // The menu's key text comes from the hot keys' effective combination.
    for (const auto& item : s.delegate->statusMenuItems()) {
        if (item.id == "capture.area") {
            EXPECT_EQ(item.keyText(), "Ctrl+Shift+4");
        }
    }
    s.delegate->runCommand("capture.area");
    EXPECT_EQ(s.capture->modes, std::vector<Mode>{Mode::area});
}

TEST(Menus, PermissionGuidanceAndTheRelaunchQuitGoThroughTheDelegate) {
    for (bool started : {false, true}) {
        Shell s;
        app::Permissions::Services services;
        services.launch = [started](const QString&, const QStringList&, const QProcessEnvironment&) {
            return started;
        };
        services.executable = QStringLiteral("/bin/true");
        app::Permissions permissions(services);
        app::AppDependencies d = s.dependencies();
        d.permissions = &permissions;
        s.launch(std::move(d));
        s.notices->shown.clear();
        EXPECT_EQ(permissions.relaunch(), started);
        drain();
        if (started) {
            EXPECT_TRUE(s.calls.has("exit")) << "the old instance quits the normal way";
            EXPECT_EQ(s.logCount("[info] [app] quit"), 1u);
        } else {
            ASSERT_EQ(s.notices->shown.size(), 1u);
            EXPECT_EQ(s.notices->shown[0].first, "다시 실행하지 못했어요");
            EXPECT_EQ(s.notices->shown[0].second,
                      std::string("브리스클릿 캡처를 종료한 뒤 직접 다시 열어 주세요."));
            EXPECT_FALSE(s.calls.has("exit"));
        }
    }
}
