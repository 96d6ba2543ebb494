#pragma once
// What the first-launch windows are built from, all fake: permission probes, a capture folder
// that answers as told, hot keys kept in memory, timers that fire when the test says, probes that
// run inline, and a defaults store and log of the test's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Shell/OnboardingView.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "BriskletCapture/Shell/ShellWindows.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "Support/FakeHotKeyBackend.h"
#include "Support/TempDir.h"

namespace capture::test {

struct FakeScreenProbe : platform::ScreenAccessProbe {
    bool allowed = true;
    int checks = 0;
    platform::ScreenAccess check() override {
        ++checks;
        return {allowed, allowed ? "" : "화면을 읽을 수 없어요"};
    }
};

// Answers at once, as a child that has already exited would.
struct FakeScreenChild : app::ScreenProbeChild {
    bool sees = false;
    int runs = 0;
    void run(std::function<void(bool)> done) override {
        ++runs;
        done(sees);
    }
};

struct FakeMediaProbe : platform::MediaAccessProbe {
    platform::MediaAuthorization microphone = platform::MediaAuthorization::authorized;
    platform::MediaAuthorization camera = platform::MediaAuthorization::denied;
    platform::MediaAccess check(platform::MediaKind kind) override {
        return {kind == platform::MediaKind::audio ? microphone : camera, {}};
    }
};

struct FakeAccessibilityProbe : platform::AccessibilityProbe {
    bool enabled = false;
    platform::AccessibilityAccess check() override { return {enabled, {}}; }
};

struct FakeDesktopSettings : platform::DesktopSettings {
    std::vector<platform::SettingsPane> opened;
    bool open(platform::SettingsPane pane) override {
        opened.push_back(pane);
        return true;
    }
};

struct FakeCaptureFolder : app::CaptureFolderAccess {
    bool answer = true;
    std::vector<Url> asked;
    std::optional<Url> choice;  // what choose() stores and answers
    int chooses = 0;
    std::function<void(const Url&)> store;
    bool usable(const Url& folder) override {
        asked.push_back(folder);
        return answer;
    }
    std::optional<Url> choose() override {
        ++chooses;
        if (choice && store) store(*choice);
        return choice;
    }
};

struct InlineExecutor : Executor {
    void post(std::function<void()> work) override { work(); }
};

class FirstLaunchTest : public ::testing::Test {
protected:
    TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    Diagnostics diagnostics{dir.file("Logs"), "UTC"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);

    std::shared_ptr<FakeScreenProbe> screen = std::make_shared<FakeScreenProbe>();
    std::optional<std::string> identity;
    std::shared_ptr<FakeScreenChild> child = std::make_shared<FakeScreenChild>();
    std::shared_ptr<FakeMediaProbe> media = std::make_shared<FakeMediaProbe>();
    std::shared_ptr<FakeAccessibilityProbe> accessibility = std::make_shared<FakeAccessibilityProbe>();
    std::shared_ptr<FakeDesktopSettings> settings = std::make_shared<FakeDesktopSettings>();
    std::unique_ptr<app::Permissions> permissions;

    std::shared_ptr<FakeHotKeyBackend> backend = std::make_shared<FakeHotKeyBackend>();
    std::unique_ptr<app::GlobalShortcuts> shortcuts;
    std::shared_ptr<FakeCaptureFolder> folder = std::make_shared<FakeCaptureFolder>();

    app::SystemNotifier::AuthorizationStatus notificationState =
        app::SystemNotifier::AuthorizationStatus::authorized;
    std::vector<SystemShortcuts::Hotkey> systemKeys = SystemShortcuts::defaults();  // every one enabled
    int keyboardSettingsOpened = 0;
    int notificationRequests = 0;
    std::vector<std::pair<std::string, std::optional<std::string>>> notices;

    void SetUp() override {
        // The desktop's screenshot keys are off unless a test turns one on.
        for (auto& key : systemKeys) key.enabled = false;
        app::Permissions::Services services;
        services.screen = screen;
        services.identity = [this] { return identity; };
        services.child = child;
        services.media = media;
        services.accessibility = accessibility;
        services.settings = settings;
        services.launch = [](const QString&, const QStringList&, const QProcessEnvironment&) { return true; };
        permissions = std::make_unique<app::Permissions>(services);

        shortcuts = std::make_unique<app::GlobalShortcuts>(
            backend,
            app::GlobalShortcuts::Options{
                &defaults, [this] { return CapturePreferences::box(defaults).load().useShortcuts; }});
        folder->store = [this](const Url& chosen) {
            CapturePreferences::update(defaults, [&](CapturePreferences& p) { p.folder = chosen; });
        };
    }

    // A command of the hot-key table; `key` 0 means no default shortcut.
    static app::GlobalShortcuts::Entry entry(const std::string& id, const std::string& label, uint32_t key,
                                             const std::string& group = "캡처", bool sessionOnly = false) {
        app::GlobalShortcuts::Entry e;
        e.id = id;
        e.label = label;
        if (key) e.defaultShortcut = Shortcut{key, 0x300, std::to_string(key)};
        e.group = group;
        e.sessionOnly = sessionOnly;
        e.run = [] {};
        return e;
    }

    void storeOverrides(const std::string& json) {
        defaults.setData(app::GlobalShortcuts::settingsKey, std::vector<uint8_t>(json.begin(), json.end()));
    }

    app::OnboardingServices onboardingServices() {
        app::OnboardingServices s;
        s.permissions = permissions.get();
        s.shortcuts = shortcuts.get();
        s.captureFolder = folder;
        s.defaults = &defaults;
        s.diagnostics = &diagnostics;
        s.scheduler = scheduler;
        s.background = std::make_shared<InlineExecutor>();
        s.notificationsAvailable = [] { return true; };
        s.notificationStatus = [this](std::function<void(app::SystemNotifier::AuthorizationStatus)> done) {
            done(notificationState);
        };
        s.requestNotifications = [this](std::function<void(bool)> done) {
            ++notificationRequests;
            done(notificationState == app::SystemNotifier::AuthorizationStatus::authorized);
        };
        s.systemShortcuts = [this] { return systemKeys; };
        s.openKeyboardSettings = [this] { ++keyboardSettingsOpened; };
        s.notify = [this](const std::string& title, const std::string& detail) {
            notices.emplace_back(title, detail);
        };
        return s;
    }

    app::ShellWindows::Dependencies shellDependencies() {
        app::ShellWindows::Dependencies d;
        const app::OnboardingServices s = onboardingServices();
        d.defaults = &defaults;
        d.diagnostics = &diagnostics;
        d.clock = clock;
        d.scheduler = scheduler;
        d.background = s.background;
        d.version = "2.0.1 (88)";
        d.permissions = permissions.get();
        d.shortcuts = [this] { return shortcuts.get(); };
        d.captureFolder = folder;
        d.notify = [this](const std::string& title, const std::optional<std::string>& detail) {
            notices.emplace_back(title, detail);
        };
        d.notificationsAvailable = s.notificationsAvailable;
        d.notificationStatus = s.notificationStatus;
        d.requestNotifications = s.requestNotifications;
        d.systemShortcuts = s.systemShortcuts;
        d.programRunning = [](const std::string&) { return false; };
        d.openKeyboardSettings = s.openKeyboardSettings;
        d.mainScreenVisibleSize = [] { return std::optional<QSizeF>(QSizeF(1440, 875)); };
        return d;
    }

    // Runs the event loop until `done` holds or five seconds have passed.
    static void waitUntil(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }

    // Lets queued main-thread work run (the first-show reload, deferred deletes).
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

}  // namespace capture::test
