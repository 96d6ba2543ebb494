#include <gtest/gtest.h>

#include <cstring>

#include "Shell.h"

using namespace capture;
using capture::test::Shell;

namespace {

const char* windowCall(const test::CallLog& calls) {
    for (const char* call : {"windows.showOnboarding", "windows.offerReport", "windows.showWhatsNew"})
        if (calls.has(call)) return call;
    return "";
}

}  // namespace

TEST(LaunchDecisions, ShownAfterADelayOnceByTheTable) {
    struct Case {
        const char* name;
        bool onboardingDone;
        std::optional<std::string> lastVersion;
        std::string current;  // "" builds without a version
        bool crashed;
        bool diagnosticsAtLaunch;
        bool diagnosticsAtDecision;
        const char* shown;
        const char* stored;
    } cases[] = {
        {"first launch", false, std::nullopt, "1.4.2", false, true, true, "windows.showOnboarding", "1.4.2"},
        {"first launch after a crash", false, "1.3", "1.4.2", true, true, true, "windows.showOnboarding",
         "1.4.2"},
        {"onboarded, nothing stored", true, std::nullopt, "1.4.2", false, true, true, "", "1.4.2"},
        {"same version", true, "1.4.2", "1.4.2", false, true, true, "", "1.4.2"},
        {"upgrade", true, "1.3", "1.4.2", false, true, true, "windows.showWhatsNew", "1.4.2"},
        {"downgrade", true, "1.3", "1.2", false, true, true, "windows.showWhatsNew", "1.2"},
        {"crash with diagnostics", true, "1.3", "1.4.2", true, true, true, "windows.offerReport", "1.4.2"},
        {"crash without diagnostics", true, "1.3", "1.4.2", true, false, false, "windows.showWhatsNew",
         "1.4.2"},
        {"diagnostics turned off meanwhile", true, "1.3", "1.4.2", true, true, false, "windows.showWhatsNew",
         "1.4.2"},
        {"dev build", true, "1.3", "", false, true, true, "", "dev"},
    };
    for (const auto& c : cases) {
        Shell s;
        s.shortVersion = c.current;
        if (c.onboardingDone) s.defaults.setBool("app.onboardingDone", true);
        if (c.lastVersion) s.defaults.setString("app.lastVersion", *c.lastVersion);
        s.setPreferences([&](CapturePreferences& p) { p.diagnostics = c.diagnosticsAtLaunch; });
        if (c.crashed) {
            createPrivateDirectory(s.dir.file("logs"));
            std::ofstream(s.markerPath()) << "0";  // a session whose process is gone
        }
        s.launch();
        EXPECT_EQ(s.delegate->previousSessionCrashed(), c.crashed) << c.name;
        s.setPreferences([&](CapturePreferences& p) { p.diagnostics = c.diagnosticsAtDecision; });

        s.scheduler->advance(0.29);
        EXPECT_STREQ(windowCall(s.calls), "") << c.name << ": nothing before 0.3 s";
        EXPECT_EQ(s.defaults.string("app.lastVersion"), c.lastVersion) << c.name;
        s.scheduler->advance(0.02);
        EXPECT_STREQ(windowCall(s.calls), c.shown) << c.name;
        EXPECT_EQ(s.calls.count("windows.showOnboarding") + s.calls.count("windows.offerReport") +
                      s.calls.count("windows.showWhatsNew"),
                  std::string(c.shown).empty() ? 0u : 1u)
            << c.name;
        if (s.calls.has("windows.showWhatsNew")) {
            EXPECT_EQ(s.windows->whatsNew, std::vector<std::string>{c.current});
        }
        EXPECT_EQ(s.defaults.string("app.lastVersion"), std::string(c.stored)) << c.name;
        s.scheduler->advance(5);
        EXPECT_EQ(s.calls.count(c.shown[0] ? c.shown : "windows.showOnboarding"), c.shown[0] ? 1u : 0u)
            << c.name << ": the launch task runs once";
    }
}

TEST(LaunchDecisions, TheLaunchTaskKeepsTheDelegateAlive) {
    Shell s;
    std::weak_ptr<app::AppDelegate> weak = s.launch();
    s.delegate.reset();
    EXPECT_FALSE(weak.expired());
    s.scheduler->advance(0.3);
    EXPECT_TRUE(s.calls.has("windows.showOnboarding"));
}

TEST(StartUp, RunsItsStepsInOrder) {
    Shell s;
    s.setPreferences([](CapturePreferences& p) {
        p.diagnosticsDays = 7;
        p.appearance = "dark";
    });
    s.library->openPanelAtLaunch = true;
    s.launch();

    EXPECT_EQ(s.diagnostics.retentionDays(), 7);
    EXPECT_EQ(s.logCount("[info] [app] launch 1.4.2 (57)"), 1u) << s.logText();
    EXPECT_EQ(s.appearances, std::vector<app::AppearanceMode>{app::AppearanceMode::dark});
    const std::vector<std::string> order = {"make.historyPanel",
                                            "make.quickAccess",
                                            "make.capture",
                                            "make.recording",
                                            "library.resolveOpenFailureIfNeeded",
                                            "library.startMaintenance",
                                            "status.installApplicationMenu",
                                            "shortcuts.setup",
                                            "status.createStatusItem",
                                            "status.updateStatus",
                                            "status.rebuildCaptureMenu",
                                            "status.rebuildRecordingMenu",
                                            "overlays.warmUp",
                                            "history.show",
                                            "updater.startAutomaticChecks"};
    for (size_t i = 0; i + 1 < order.size(); ++i)
        EXPECT_LT(s.calls.index(order[i]), s.calls.index(order[i + 1]))
            << order[i] << " before " << order[i + 1];
    EXPECT_EQ(s.statusMenu->created, (std::vector<std::pair<std::string, bool>>{{"브리스클릿 캡처", true}}));
    EXPECT_FALSE(s.calls.has("history.show focus"));
    EXPECT_TRUE(std::filesystem::exists(s.markerPath()));

    s.delegate->applicationDidFinishLaunching();
    EXPECT_EQ(s.calls.count("make.capture"), 1u) << "start-up runs once; controllers are kept";
}

// The history's store may take seconds to open (its check reads the whole file): the launch goes
// on without it, and what needs the opened history runs once it has opened.
TEST(StartUp, TheHotKeysAndThePanelDoNotWaitForTheHistoryToOpen) {
    Shell s;
    s.library->opening = true;
    s.library->openPanelAtLaunch = true;
    MediaItem kept = s.item("kept.png");
    s.library->libraryItems = {kept};
    s.launch();
    EXPECT_TRUE(s.calls.has("shortcuts.setup"));
    EXPECT_TRUE(s.calls.has("history.show"));
    EXPECT_TRUE(s.calls.has("updater.startAutomaticChecks"));
    EXPECT_FALSE(s.calls.has("library.resolveOpenFailureIfNeeded"));
    EXPECT_FALSE(s.calls.has("library.startMaintenance"));
    s.background->drain();
    EXPECT_TRUE(s.cleanups.empty()) << "the clean-up would not know the history's files yet";

    s.library->finishOpening();
    EXPECT_LT(s.calls.index("shortcuts.setup"), s.calls.index("library.resolveOpenFailureIfNeeded"));
    EXPECT_LT(s.calls.index("library.resolveOpenFailureIfNeeded"), s.calls.index("library.startMaintenance"));
    s.background->drain();
    ASSERT_EQ(s.cleanups.size(), 1u);
    EXPECT_TRUE(s.cleanups[0].keep.count(kept.url.standardized()));
}

// The editor's warm-up is asked for once at start-up, after the overlays', and is held back while
// a capture is prepared or taken and while a recording is prepared, records, pauses or saves.
TEST(Launch, TheEditorsWarmUpWaitsWhileACaptureOrARecordingIsUnderWay) {
    Shell s;
    s.launch();
    EXPECT_EQ(s.calls.count("editor.warmUp"), 1u);
    EXPECT_LT(s.calls.index("overlays.warmUp"), s.calls.index("editor.warmUp"));
    ASSERT_TRUE(s.editorWarmUpBusy);
    EXPECT_FALSE(s.editorWarmUpBusy());
    s.capture->isBusy = true;
    EXPECT_TRUE(s.editorWarmUpBusy()) << "a selection, markup or countdown is on screen";
    s.capture->isBusy = false;
    struct Case {
        app::RecordingState state;
        bool busy;
    };
    for (const Case c : {Case{app::RecordingState::preparing, true}, Case{app::RecordingState::recording, true},
                         Case{app::RecordingState::paused, true}, Case{app::RecordingState::saving, true},
                         Case{app::RecordingState::idle, false}}) {
        s.recording->setState(c.state);
        EXPECT_EQ(s.editorWarmUpBusy(), c.busy) << int(c.state);
    }
}

TEST(StartUp, VersionText) {
    EXPECT_EQ(app::AppDelegate::versionText("1.4.2", "57"), "1.4.2 (57)");
    EXPECT_EQ(app::AppDelegate::versionText("", std::nullopt), "dev (0)");
    EXPECT_EQ(app::AppDelegate::versionText("2.0", std::nullopt), "2.0 (0)");
}

TEST(StartUp, MissingTrayIsReportedOnceAndTheIconFollowsThePreference) {
    struct Case {
        bool showIcon;
        bool trayAvailable;
        size_t notices;
    } cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        Shell s;
        s.trayAvailable = c.trayAvailable;
        s.setPreferences([&](CapturePreferences& p) { p.showMenuBarIcon = c.showIcon; });
        s.launch();
        s.recording->setState(app::RecordingState::recording);
        s.recording->setState(app::RecordingState::idle);
        s.scheduler->advance(1);
        ASSERT_EQ(s.notices->shown.size(), c.notices) << c.showIcon << c.trayAvailable;
        EXPECT_EQ(s.statusMenu->created.at(0).second, c.showIcon);
        EXPECT_TRUE(s.calls.has("shortcuts.setup")) << "hot keys are registered with or without a tray";
        if (c.notices) {
            EXPECT_EQ(s.notices->shown[0].first, "트레이 아이콘을 표시할 수 없어요");
            EXPECT_EQ(s.logCount("[info] [notice] 트레이 아이콘을 표시할 수 없어요"), 1u);
        }
    }
}

TEST(StartUp, UnsavedCapturesAreCleanedOffTheMainThreadByRetention) {
    struct Case {
        int64_t retention;
        int64_t days;
    } cases[] = {{0, 3650}, {1, 1}, {-4, 1}, {2, 2}, {45, 45}};
    for (const auto& c : cases) {
        Shell s;
        s.library->retention = c.retention;
        MediaItem kept = s.item("kept.png");
        kept.url = Url::fileURL(s.dir.path() + "/./kept.png");
        s.library->libraryItems = {kept};
        s.clipboard = {Url::fileURL(s.dir.path() + "/sub/../pasted.png")};
        s.launch();
        EXPECT_TRUE(s.cleanups.empty()) << "not on the main actor";
        s.background->drain();
        ASSERT_EQ(s.cleanups.size(), 1u);
        EXPECT_EQ(s.cleanups[0].days, c.days) << c.retention;
        EXPECT_EQ(s.cleanups[0].keep, (std::unordered_set<Url>{Url::fileURL(s.dir.path() + "/kept.png"),
                                                               Url::fileURL(s.dir.path() + "/pasted.png")}));
        EXPECT_EQ(s.cleanups[0].folder, AppFolders::managedCaptures());
        EXPECT_EQ(s.cleanups[0].now, s.scheduler->clock()->now());
    }
    EXPECT_EQ(app::AppDelegate::unsavedCaptureAgeLimit(0), 3650);
}

TEST(StartUp, WithoutTheHistoryInTheBuildItsStoredRetentionStillCleansUnsavedCaptures) {
    struct Case {
        const char* stored;  // the bytes under "settings.history"; null: nothing stored
        int64_t days;
    } cases[] = {
        {nullptr, 30},                                 // the history's default
        {R"({"retentionDays":0,"enabled":true})", 3650},  // kept forever
        {R"({"retentionDays":1})", 1},
        {R"({"retentionDays":12})", 12},
        {R"({"retentionDays":400})", 90},  // held within the history's range
        {R"({"retentionDays":"7"})", 30},  // a damaged value is the default
        {"not json", 30},
    };
    for (const auto& c : cases) {
        Shell s;
        if (c.stored) s.defaults.setData("settings.history", std::vector<uint8_t>(c.stored, c.stored + strlen(c.stored)));
        s.clipboard = {Url::fileURL(s.dir.path() + "/pasted.png")};
        app::AppDependencies d = s.dependencies();
        d.library = nullptr;
        s.launch(std::move(d));
        s.background->drain();
        ASSERT_EQ(s.cleanups.size(), 1u) << "the clean-up runs without a history";
        EXPECT_EQ(s.cleanups[0].days, c.days) << (c.stored ? c.stored : "nothing stored");
        EXPECT_EQ(s.cleanups[0].keep, (std::unordered_set<Url>{Url::fileURL(s.dir.path() + "/pasted.png")}));
        EXPECT_EQ(s.cleanups[0].folder, AppFolders::managedCaptures());
    }
}

TEST(StartUp, RecordingSessionChangesReRegisterHotKeysOnlyWhenTheSessionFlagFlips) {
    Shell s;
    s.launch();
    using State = app::RecordingState;
    struct Step {
        State state;
        bool active;
        size_t registrations;  // total so far
    } steps[] = {{State::preparing, false, 0}, {State::recording, true, 1}, {State::paused, true, 1},
                 {State::recording, true, 1},  {State::saving, false, 2},   {State::idle, false, 2}};
    size_t refreshes = s.calls.count("status.updateStatus");
    for (const auto& step : steps) {
        s.recording->setState(step.state);
        EXPECT_EQ(s.shortcuts->active, step.active);
        EXPECT_EQ(s.calls.count("shortcuts.register"), step.registrations);
        EXPECT_EQ(s.calls.count("status.updateStatus"), ++refreshes);
    }
    EXPECT_EQ(s.calls.count("status.rebuildRecordingMenu"), 1u + std::size(steps));
}

TEST(StartUp, WorksWithNoLaterSubsystemPresent) {
    Shell s;
    app::AppDependencies d;
    d.defaults = &s.defaults;
    d.diagnostics = &s.diagnostics;
    d.clock = s.scheduler->clock();
    d.scheduler = s.scheduler;
    d.background = s.background;
    d.bus = &s.bus;
    d.registry = &s.registry;
    d.shortVersion = "1.4.2";
    s.launch(std::move(d));
    s.scheduler->advance(1);
    s.background->drain();
    EXPECT_EQ(s.logCount("launch 1.4.2 (0)"), 1u);
    EXPECT_EQ(s.defaults.string("app.lastVersion"), std::string("1.4.2"));
    EXPECT_TRUE(s.delegate->requestTermination());
    EXPECT_EQ(s.logCount("[info] [app] quit"), 1u);
}

// The windows' capture and recording menus carry the hot keys as menu shortcuts: every change of the
// keys rebuilds them, or a key moved elsewhere would still run its command inside our windows.
TEST(Launch, EveryChangeOfTheHotKeysRebuildsTheWindowsMenus) {
    Shell s;
    s.launch();
    ASSERT_EQ(s.shortcuts->keysChanged.size(), 1u);
    s.calls.calls.clear();
    s.shortcuts->keysChange();
    EXPECT_EQ(s.calls.calls, (std::vector<std::string>{"status.rebuildCaptureMenu", "status.rebuildRecordingMenu"}));
}
