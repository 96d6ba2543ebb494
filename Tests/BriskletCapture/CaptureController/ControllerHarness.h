#pragma once
// A capture controller over a scripted window system, a private home and defaults store, manual
// executors for the main actor and detached work, a manual clock and scheduler, a selection
// presenter the test answers, and a bus that records every call.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/CaptureController.h"
#include "BriskletCapture/Capture/CaptureFolder.h"
#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "Support/FakeFolderChooser.h"
#include "Support/FakeScreenService.h"
#include "Support/TempDir.h"

namespace capture::test {

struct FakeScreenAccess : platform::ScreenAccessProbe {
    bool allowed = true;
    platform::ScreenAccess check() override { return {allowed, allowed ? "" : "화면을 읽을 수 없어요"}; }
};

// Keeps every request and lets the test answer the last one.
struct FakePresenter : app::SelectionPresenter {
    struct Open {
        app::SelectionRequest request;
        app::SelectionCompletion completion;
    };
    std::vector<Open> opened;

    std::shared_ptr<app::SelectionSession> present(app::SelectionRequest request,
                                                   app::SelectionCompletion completion) override {
        opened.push_back({std::move(request), std::move(completion)});
        return std::make_shared<app::SelectionSession>();
    }
    const app::SelectionRequest& last() const { return opened.back().request; }
    void answer(std::optional<app::SelectionResult> result) { opened.back().completion(std::move(result)); }
};

inline platform::WindowInfo windowInfo(uint32_t id, Rect pixels, std::string title, std::string app,
                                       std::optional<int64_t> pid) {
    platform::WindowInfo w;
    w.id = id;
    w.topLevel = id + 1000;
    w.pixels = pixels;
    w.title = std::move(title);
    w.appName = std::move(app);
    w.pid = pid;
    return w;
}

class ControllerHarness : public ::testing::Test {
protected:
    using Mode = app::CaptureMode;
    using Controller = app::CaptureController;

    // 2024-03-05 06:07:08 UTC.
    static constexpr double kNow = 1709618828;

    void SetUp() override {
        home = std::make_unique<ScopedHome>();
        screen->monitorList = {{1, "A", Rect(0, 0, 1920, 1080), true}};
        app::ScreenSource::setService(screen);
        app::ScreenSource::setScaleLookup([](const std::string&) { return 1.0; });
        app::ScreenSource::setClock(clock);
        MainActor::setExecutor(main);
        defaults = std::make_unique<UserDefaults>(dir.file("defaults.json"));
        exportFolder = Url::fileURL(dir.file("Export"));
        preferences([&](CapturePreferences& p) { p.folder = exportFolder; });

        app::Permissions::Services access;
        access.screen = screenAccess;
        access.identity = [this] { return identity; };
        permissions = std::make_unique<app::Permissions>(access);

        bus.captured = [this](const MediaItem& item) {
            captured.push_back(item), calls.push_back("captured");
        };
        bus.record = [this](const MediaItem& item) { recorded.push_back(item), calls.push_back("record"); };
        bus.openEditor = [this](const std::vector<Url>& files) {
            editors.push_back(files), calls.push_back("openEditor");
        };
        bus.translateImage = [this](const Url& file) {
            translated.push_back(file), calls.push_back("translateImage");
        };
        bus.notify = [this](const std::string& t, const std::optional<std::string>& d) {
            notices.emplace_back(t, d);
        };
        bus.openSettings = [this](const std::optional<std::string>& pane) { settings.push_back(pane); };

        folder = std::make_shared<app::CaptureFolder>(
            app::CaptureFolderStore::over<CapturePreferences>(
                [this] { return CapturePreferences::box(*defaults).load(); },
                [this](const CapturePreferences& p) { CapturePreferences::box(*defaults).save(p); }),
            chooser);
        services.bus = &bus;
        services.background = background;
        services.scheduler = scheduler;
        services.clock = clock;
        services.permissions = permissions.get();
        services.defaults = defaults.get();
        services.exportFolder = [f = folder] { return f->resolve(); };
        services.selection = presenter;
        services.play = [this](app::AppSound::Case sound) { sounds.push_back(sound); };
        services.log = [this](Diagnostics::Level, const std::string& category, const std::string& message) {
            logs.push_back(category + ": " + message);
        };
        services.timeZone = "UTC";
    }

    void TearDown() override {
        controller.reset();
        drain();
        QCoreApplication::processEvents();
        for (int64_t n :
             std::vector<int64_t>(app::ChromeWindows::numbers().begin(), app::ChromeWindows::numbers().end()))
            app::ChromeWindows::remove(n);
        app::ScreenSource::reset();
    }

    Controller& make() {
        controller = Controller::create(services);
        return *controller;
    }
    Controller& capture() { return controller ? *controller : make(); }

    template <class F>
    void preferences(F change) {
        auto box = CapturePreferences::box(*defaults);
        CapturePreferences p = box.load();
        change(p);
        box.save(p);
    }

    // Runs the main actor and the detached work until both are idle.
    void drain() {
        for (int round = 0; round < 1000; ++round)
            if (main->drain() + background->drain() == 0) return;
        ADD_FAILURE() << "work keeps coming";
    }

    // Files under a folder, as paths relative to it, sorted.
    static std::vector<std::string> files(const Url& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        const std::filesystem::path root(folder.path());
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), root).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static Url managedFolder() { return AppFolders::managedCaptures(); }

    bool logged(const std::string& line) const {
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }
    bool loggedStarting(const std::string& prefix) const {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    TempDir dir;
    std::unique_ptr<ScopedHome> home;
    std::shared_ptr<FakeScreenService> screen = std::make_shared<FakeScreenService>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(kNow));
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
    std::unique_ptr<UserDefaults> defaults;
    Url exportFolder;
    std::shared_ptr<FakeScreenAccess> screenAccess = std::make_shared<FakeScreenAccess>();
    std::optional<std::string> identity;
    std::unique_ptr<app::Permissions> permissions;
    app::AppBus bus;
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
    std::shared_ptr<app::CaptureFolder> folder;
    Controller::Services services;
    std::shared_ptr<Controller> controller;

    std::vector<MediaItem> captured, recorded;
    std::vector<std::vector<Url>> editors;
    std::vector<Url> translated;
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::optional<std::string>>> notices;
    std::vector<std::optional<std::string>> settings;
    std::vector<app::AppSound::Case> sounds;
    std::vector<std::string> logs;
};

}  // namespace capture::test
