#pragma once
// A recording controller over a scripted window system, a private home and defaults store, manual
// executors for the main actor and the detached work, a manual scheduler and uptime, fake panels
// that record what the controller asked of them, a still capture whose chooser the test answers,
// device access the test answers, alerts the test answers, and a screen stream that delivers
// nothing but records the windows it is told to leave out.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Recording/Devices/CameraSource.h"
#include "BriskletCapture/Recording/Devices/MicrophoneSource.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Recording/RecordingBarModel.h"
#include "BriskletCapture/Recording/RecordingController.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "Support/FakeScreenService.h"
#include "Support/TempDir.h"

namespace capture::test {

struct ChromeLog {
    struct Overlay;
    struct Panel;
    struct Countdown;
    struct Bubble;
    Overlay* overlay = nullptr;
    int overlaysMade = 0;
    Panel* toolbar = nullptr;
    Panel* bar = nullptr;
    std::shared_ptr<app::RecordingBarModel> barModel;
    Countdown* countdown = nullptr;
    Bubble* bubble = nullptr;
    uint32_t nextNumber = 500;
};

struct ChromeLog::Overlay : app::AreaOverlay {
    ChromeLog& log;
    Rect area_;
    Mode mode;
    std::optional<std::string> label;
    Phase phase = Phase::preparing;
    bool shown = false;
    int shows = 0;
    app::RecordingKeyHandler keys;
    std::function<void(const Rect&, bool)> onChange;
    std::vector<uint32_t> numbers;

    Overlay(ChromeLog& l, Rect a, Mode m, std::optional<std::string> t)
        : log(l), area_(a), mode(m), label(t) {}
    ~Overlay() override {
        close();
        if (log.overlay == this) log.overlay = nullptr;
    }
    Rect area() const override { return area_; }
    void setArea(const Rect& a) override { area_ = a; }
    void setMode(Mode m) override { mode = m; }
    void setLabel(std::optional<std::string> t) override { label = std::move(t); }
    void setPhase(Phase p) override { phase = p; }
    void setDimOutside(bool) override {}
    void setShowBorder(bool) override {}
    void setKeyHandler(app::RecordingKeyHandler h) override { keys = std::move(h); }
    void setOnAreaChange(std::function<void(const Rect&, bool)> h) override { onChange = std::move(h); }
    // Like the real panels: one per screen, each with a new window number, known as our chrome.
    void show() override {
        close();
        shown = true;
        ++shows;
        for (size_t i = 0; i < app::ScreenSource::displays().size(); ++i) {
            numbers.push_back(++log.nextNumber);
            app::ChromeWindows::insert(numbers.back());
        }
    }
    void close() override {
        shown = false;
        for (uint32_t n : numbers) app::ChromeWindows::remove(n);
        numbers.clear();
    }
    void refresh() override {}
    std::vector<uint32_t> windowNumbers() const override { return numbers; }
};

struct ChromeLog::Panel : app::FloatingPanelPart {
    uint32_t number;
    std::vector<Rect> placed;
    bool visible = false;
    bool key = false;
    app::RecordingKeyHandler keys;
    explicit Panel(uint32_t n) : number(n) {}
    void place(const Rect& near) override { placed.push_back(near); }
    // Like the real panels: known as our chrome while shown.
    void orderFront(bool makeKey) override {
        visible = true, key = makeKey;
        app::ChromeWindows::insert(number);
    }
    void orderOut() override {
        visible = false, key = false;
        app::ChromeWindows::remove(number);
    }
    bool isVisible() const override { return visible; }
    void setKeyHandler(app::RecordingKeyHandler h) override { keys = std::move(h); }
    std::optional<uint32_t> windowNumber() const override { return number; }
};

struct ChromeLog::Countdown : app::RecordingCountdownPart {
    struct Run {
        int seconds;
        Rect area;
        std::function<void(bool)> completion;
    };
    std::vector<Run> runs;
    bool panel = false;
    void run(int seconds, const Rect& area, std::function<void(bool)> completion) override {
        cancel();
        runs.push_back({seconds, area, completion});
        if (seconds < 1) {
            completion(true);
            return;
        }
        panel = true;
    }
    void cancel() override { panel = false; }
    bool hasPanel() const override { return panel; }
    std::optional<uint32_t> windowNumber() const override { return std::nullopt; }
    // The last countdown ends: ran out, or Esc.
    void end(bool reachedZero) {
        ASSERT_TRUE(panel);
        panel = false;
        runs.back().completion(reachedZero);
    }
};

struct ChromeLog::Bubble : app::CameraBubblePart {
    int shows = 0;
    bool panel = false;
    Rect frame_;
    std::function<void(const Rect&)> onMove;
    void show(std::shared_ptr<app::CameraSource>, const Rect& area, CameraShape, CameraSize, bool) override {
        ++shows;
        panel = true;
        frame_ = Rect(area.minX(), area.minY(), 100, 100);
        if (onMove) onMove(frame_);
    }
    void update(const Rect&) override {}
    void close() override { panel = false; }
    bool hasPanel() const override { return panel; }
    Rect frame() const override { return frame_; }
    void setOnMove(std::function<void(const Rect&)> h) override { onMove = std::move(h); }
    std::optional<uint32_t> windowNumber() const override { return 900; }
};

// A still capture whose region chooser the test answers.
struct FakeCapture : app::CaptureService {
    bool busyNow = false;
    bool allowed = true;
    int permissionChecks = 0;
    std::vector<std::function<void(std::optional<Rect>)>> choosers;
    std::vector<Rect> shots;
    void start(app::CaptureMode) override {}
    void shoot(const Rect& rect) override { shots.push_back(rect); }
    bool ensurePermission() override { return ++permissionChecks, allowed; }
    bool busy() const override { return busyNow; }
    void chooseRegion(bool, std::function<void(std::optional<Rect>)> completion) override {
        if (busyNow || !allowed) {
            completion(std::nullopt);
            return;
        }
        choosers.push_back(std::move(completion));
    }
    void answer(std::optional<Rect> rect) {
        auto completion = choosers.back();
        choosers.pop_back();
        completion(rect);
    }
};

// Answers each alert with the button named, in order; an unexpected alert takes the last button.
struct FakeAlerts : app::AlertPresenter {
    std::vector<app::Alert> shown;
    std::deque<std::string> answers;
    // Called while the alert is open, as a look at the screen then.
    std::function<void(const app::Alert&)> whileOpen;
    size_t runModal(const app::Alert& alert) override {
        shown.push_back(alert);
        if (whileOpen) whileOpen(alert);
        if (!answers.empty()) {
            const std::string wanted = answers.front();
            answers.pop_front();
            for (size_t i = 0; i < alert.buttons.size(); ++i)
                if (alert.buttons[i] == wanted) return i;
            ADD_FAILURE() << "no button " << wanted;
        }
        return alert.buttons.size() - 1;
    }
};

// The window picker: keeps every request for the test to answer; a cancelled session answers
// nothing, once, as the overlay's does.
struct FakePicker : app::SelectionPresenter {
    struct Open {
        app::SelectionRequest request;
        std::shared_ptr<app::SelectionCompletion> completion;
    };
    struct Session : app::SelectionSession {
        std::shared_ptr<app::SelectionCompletion> completion;
        int* cancels;
        void cancel() override {
            ++*cancels;
            if (*completion) std::exchange(*completion, nullptr)(std::nullopt);
        }
    };
    std::vector<Open> opened;
    int cancels = 0;
    std::shared_ptr<app::SelectionSession> present(app::SelectionRequest request,
                                                   app::SelectionCompletion completion) override {
        auto shared = std::make_shared<app::SelectionCompletion>(std::move(completion));
        opened.push_back({std::move(request), shared});
        auto session = std::make_shared<Session>();
        session->completion = shared;
        session->cancels = &cancels;
        return session;
    }
    const app::SelectionRequest& last() const { return opened.back().request; }
    void answer(std::optional<app::SelectionResult> result) {
        if (*opened.back().completion) std::exchange(*opened.back().completion, nullptr)(std::move(result));
    }
};

// A managed, ordinary window of another program; `pixels` from the top-left of the root.
inline platform::WindowInfo windowOf(uint32_t id, Rect pixels, std::string title) {
    platform::WindowInfo w;
    w.id = id;
    w.topLevel = id + 1000;
    w.pixels = pixels;
    w.title = std::move(title);
    w.appName = "notes";
    w.pid = 1;
    return w;
}

struct FakeSettings : platform::DesktopSettings {
    std::vector<platform::SettingsPane> panes;  // what the desktop has
    std::vector<platform::SettingsPane> opened;
    bool open(platform::SettingsPane pane) override { return opened.push_back(pane), true; }
    bool canOpen(platform::SettingsPane pane) const override {
        return std::find(panes.begin(), panes.end(), pane) != panes.end();
    }
};

// Delivers nothing; keeps the windows it is told to leave out.
struct QuietStream : platform::ScreenStream {
    std::shared_ptr<std::vector<std::vector<uint32_t>>> excluded;
    explicit QuietStream(std::shared_ptr<std::vector<std::vector<uint32_t>>> e, std::vector<uint32_t> first)
        : excluded(std::move(e)) {
        excluded->push_back(std::move(first));
    }
    void start(FrameSink, StopHandler) override {}
    void updateExcluded(std::vector<uint32_t> windows) override { excluded->push_back(std::move(windows)); }
    void stop() override {}
};

class RecordingHarness : public ::testing::Test {
protected:
    using Controller = app::RecordingController;
    using State = app::RecordingState;
    using Mode = app::RecordingOverlayMode;
    using Kind = app::RecordingTarget::Kind;

    void SetUp() override {
        home = std::make_unique<ScopedHome>();
        // Two displays side by side, tops aligned: B is (1920, 56, 1280, 1024) in global points.
        screen->monitorList = {{1, "A", Rect(0, 0, 1920, 1080), true},
                               {2, "B", Rect(1920, 0, 1280, 1024), false}};
        app::ScreenSource::setService(screen);
        app::ScreenSource::setScaleLookup([](const std::string&) { return 1.0; });
        MainActor::setExecutor(main);
        defaults = std::make_unique<UserDefaults>(dir.file("defaults.json"));
        // No desktop sound in the movie, and every region chosen afresh unless a test remembers one.
        recordingPreferences([](RecordingPreferences& p) {
            p.systemAudio = false;
            p.rememberRegion = false;
        });

        bus.notify = [this](const std::string& t, const std::optional<std::string>& d) {
            notices.emplace_back(t, d);
        };
        services.bus = &bus;
        services.capture = &capture;
        services.defaults = defaults.get();
        services.scheduler = scheduler;
        services.background = background;
        services.alerts = alerts;
        services.selection = picker;
        services.settings = settings;
        services.authorize = [this](platform::MediaKind kind, std::function<void(bool)> done) {
            asked.push_back({kind, std::move(done)});
        };
        app::MicrophoneSource::Services mic;
        mic.resolve = [](const std::optional<std::string>&) { return std::optional<CaptureDevice>(); };
        mic.onEnded = [](const std::string&, const std::string&) {};
        services.microphone = std::make_shared<app::MicrophoneSource>(mic);
        // A machine without cameras: a start says there is none.
        services.makeCamera = [] {
            app::CameraSource::Services camera = app::CameraSource::Services::production();
            camera.cameras = [] { return std::vector<platform::CameraNode>(); };
            camera.onEnded = [](const std::string&, const std::string&) {};
            return std::make_shared<app::CameraSource>(camera);
        };
        services.makeEffects = [](const RecordingPreferences&, const Rect&) {
            return std::shared_ptr<app::RecordingEffects>();
        };
        services.stream.screen = [excluded = excluded](const platform::ScreenStreamConfiguration& c) {
            return std::make_unique<QuietStream>(excluded, c.excluded);
        };
        services.stream.audio = [] { return std::unique_ptr<platform::SystemAudioSource>(); };
        services.recordingsFolder = [this] { return Url::fileURL(recordings); };
        services.uptime = [this] { return uptime; };
        services.play = [this](app::AppSound::Case s) { sounds.push_back(s); };
        services.log = [this](Diagnostics::Level, const std::string& c, const std::string& m) {
            logs.push_back(c + ": " + m);
        };
        services.chrome.overlay = [this](const Rect& a, Mode m, std::optional<std::string> t) {
            auto o = std::make_unique<ChromeLog::Overlay>(chrome, a, m, t);
            chrome.overlay = o.get(), ++chrome.overlaysMade;
            return std::unique_ptr<app::AreaOverlay>(std::move(o));
        };
        services.chrome.toolbar = [this](std::shared_ptr<app::PreparationModel>) {
            auto p = std::make_unique<ChromeLog::Panel>(700);
            chrome.toolbar = p.get();
            return std::unique_ptr<app::FloatingPanelPart>(std::move(p));
        };
        services.chrome.bar = [this](std::shared_ptr<app::RecordingBarModel> model) {
            chrome.barModel = model;
            auto p = std::make_unique<ChromeLog::Panel>(800);
            chrome.bar = p.get();
            return std::unique_ptr<app::FloatingPanelPart>(std::move(p));
        };
        services.chrome.countdown = [this] {
            auto c = std::make_unique<ChromeLog::Countdown>();
            chrome.countdown = c.get();
            return std::unique_ptr<app::RecordingCountdownPart>(std::move(c));
        };
        services.chrome.cameraPreview = [this] {
            auto b = std::make_unique<ChromeLog::Bubble>();
            chrome.bubble = b.get();
            return std::unique_ptr<app::CameraBubblePart>(std::move(b));
        };
    }

    void TearDown() override {
        controller.reset();
        drain();
        scheduler->advance(1);
        drain();
        QCoreApplication::processEvents();
        for (int64_t n :
             std::vector<int64_t>(app::ChromeWindows::numbers().begin(), app::ChromeWindows::numbers().end()))
            app::ChromeWindows::remove(n);
        app::ScreenSource::reset();
    }

    Controller& make() {
        controller = Controller::create(services);
        controller->onStateChange = [this] { stateChanges.push_back(controller->state()); };
        controller->onScreenshotRegion = [this](const Rect& r) { capture.shoot(r); };
        return *controller;
    }
    Controller& recorder() { return controller ? *controller : make(); }

    template <class F>
    void recordingPreferences(F change) {
        auto box = RecordingPreferences::box(*defaults);
        RecordingPreferences p = box.load();
        change(p);
        box.save(p);
    }
    RecordingPreferences stored() { return RecordingPreferences::box(*defaults).load(); }

    void drain() {
        for (int round = 0; round < 1000; ++round)
            if (main->drain() + background->drain() == 0) return;
        ADD_FAILURE() << "work keeps coming";
    }

    static platform::KeyPress key(uint32_t code, uint32_t modifiers = 0) { return {code, modifiers, ""}; }
    bool press(uint32_t code, uint32_t modifiers = 0) { return recorder().handleKey(key(code, modifiers)); }

    // Answers the oldest open access question.
    void grant(bool granted) {
        ASSERT_FALSE(asked.empty());
        auto done = std::move(asked.front().second);
        asked.erase(asked.begin());
        done(granted);
    }

    // "record.area" answered with `region`.
    void prepareRegion(const Rect& region) {
        recorder().start("record.area");
        ASSERT_FALSE(capture.choosers.empty());
        capture.answer(region);
        drain();
        ASSERT_EQ(recorder().state(), State::preparing);
    }

    // From preparation through Return and a countdown that runs out to the running stream.
    void startRecording() {
        ASSERT_TRUE(press(KeyCodes::returnKey));
        drain();
        ASSERT_NE(chrome.countdown, nullptr);
        if (chrome.countdown->hasPanel()) chrome.countdown->end(true);
        drain();
    }

    TempDir dir;
    std::unique_ptr<ScopedHome> home;
    std::string recordings = dir.file("Recordings");
    std::shared_ptr<FakeScreenService> screen = std::make_shared<FakeScreenService>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
    std::shared_ptr<std::vector<std::vector<uint32_t>>> excluded =
        std::make_shared<std::vector<std::vector<uint32_t>>>();
    std::unique_ptr<UserDefaults> defaults;
    app::AppBus bus;
    FakeCapture capture;
    ChromeLog chrome;
    Controller::Services services;
    std::shared_ptr<Controller> controller;
    double uptime = 1000;
    std::vector<std::pair<platform::MediaKind, std::function<void(bool)>>> asked;
    std::vector<std::pair<std::string, std::optional<std::string>>> notices;
    std::vector<State> stateChanges;
    std::vector<app::AppSound::Case> sounds;
    std::vector<std::string> logs;
};

}  // namespace capture::test
