#pragma once
// BriskletCapture/Recording: screen recording: the controller, stream, writer, effects, finisher.
// The one object that carries a screen recording from the command that asks for it to the saved
// movie or GIF: it prepares the target on the screen (overlay, toolbar, camera bubble, microphone
// meter), lets the user pick a window or draw a region, checks devices and the recordings folder,
// counts down, starts the stream into the writer, runs the recording chrome and hands the take to
// finishing.
//
// Main thread only. Every asynchronous step (a window list, a chooser's answer, a device's
// permission or start, the record action, the countdown, the stream's start) notes `generation`
// when it begins and does nothing when it resumes unless the ticket is unchanged, so a cancelled
// or restarted preparation never receives an old answer. Closures handed to panels, models,
// timers and workers hold the controller weakly, so it always lives in a shared_ptr.
//
//   auto recording = RecordingController::create({.bus = &bus, .capture = capture.get(), ...});
//   recording->start("record.area");

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/CaptureService.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Capture/Selection/SelectionPresenter.h"
#include "BriskletCapture/Recording/Chrome/RecordingChromeParts.h"
#include "BriskletCapture/Recording/RecordingService.h"
#include "BriskletCapture/Recording/RecordingStream.h"
#include "BriskletCapture/Services/AlertPresenter.h"
#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Services/AppSound.h"
#include "CaptureCore/Recording/RecordingClock.h"
#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Recording/RecordingPreferences.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/Desktop/MediaAccess.h"
#include "Platform/Qt/KeyPress.h"

namespace capture::app {

class CameraSource;
class MicrophoneSource;
class PreparationModel;
class RecordingBarModel;
class RecordingEffects;

class RecordingController : public RecordingService,
                            public std::enable_shared_from_this<RecordingController> {
public:
    using State = RecordingState;
    // What is prepared or recorded; `area` is the window's rectangle, the display's frame or the
    // region.
    using Target = RecordingTarget;
    using TargetKind = RecordingTarget::Kind;
    using OverlayMode = AreaOverlay::Mode;

    // The answer of the microphone alert.
    enum class MicrophoneChoice { openSystemSettings, continueWithoutMicrophone, cancelled };

    // Notices and alerts.
    static constexpr const char* kFailureTitle = "녹화하지 못했어요";
    static constexpr const char* kNoWindows = "녹화할 창이 없어요";
    static constexpr const char* kDisplayGone = "화면 구성이 바뀌어 녹화 준비를 취소했어요";
    static constexpr const char* kMicrophoneFailed = "마이크를 켜지 못했어요";
    static constexpr const char* kCameraFailed = "카메라를 켜지 못했어요";
    static constexpr const char* kOpenSettings = "시스템 설정 열기";
    static constexpr const char* kWithoutMicrophone = "마이크 없이 계속";
    static constexpr const char* kCancel = "취소";
    static constexpr const char* kOK = "확인";
    static constexpr const char* kLastRegionKey = "recording.lastRegion";
    static constexpr double kLevelInterval = 0.1;
    // The smallest side a chosen region grows to, and the narrowest answer that counts as one.
    static constexpr double kMinimumSide = 50;
    static constexpr double kSmallestAnswer = 2;

    // The panels the controller puts on the screen, made when first needed.
    struct Chrome {
        std::function<std::unique_ptr<AreaOverlay>(const Rect& area, OverlayMode mode,
                                                   std::optional<std::string> label)>
            overlay;
        std::function<std::unique_ptr<RecordingCountdownPart>()> countdown;
        // The preparation toolbar over the controller's model; takes key focus.
        std::function<std::unique_ptr<FloatingPanelPart>(std::shared_ptr<PreparationModel> model)> toolbar;
        // The recording bar over the controller's bar model; does not take key focus.
        std::function<std::unique_ptr<FloatingPanelPart>(std::shared_ptr<RecordingBarModel> model)> bar;
        std::function<std::unique_ptr<CameraBubblePart>()> cameraPreview;
    };

    struct Services {
        // Required: the shared bus (its `notify` shows notices) and the still capture (permission,
        // busy state, region chooser, direct shot).
        AppBus* bus = nullptr;
        CaptureService* capture = nullptr;
        // The window picker; null: every pick answers nothing.
        std::shared_ptr<SelectionPresenter> selection;
        // The recording preferences, the remembered region and the panels' places; null: the
        // standard store.
        UserDefaults* defaults = nullptr;
        // Required: timers (the level meter, the chrome's clocks) and the one-turn deferrals.
        std::shared_ptr<Scheduler> scheduler;
        // Required: where the controller waits for devices and for the stream to open.
        std::shared_ptr<Executor> background;
        // Required: the modal alerts.
        std::shared_ptr<AlertPresenter> alerts;
        // The desktop's settings pages; null: the alerts offer none.
        std::shared_ptr<platform::DesktopSettings> settings;
        // Microphone or camera access: `done` gets the answer on the main thread. Null:
        // CaptureDeviceList::authorize.
        std::function<void(platform::MediaKind, std::function<void(bool)> done)> authorize;
        // Required: the one microphone of the controller's life.
        std::shared_ptr<MicrophoneSource> microphone;
        // A new camera source; null: the real one.
        std::function<std::shared_ptr<CameraSource>()> makeCamera;
        // The overlay effects of a recording; null: the real ones on $DISPLAY.
        std::function<std::shared_ptr<RecordingEffects>(const RecordingPreferences& preferences,
                                                        const Rect& area)>
            makeEffects;
        // The window-system stream and the desktop's sound; empty: the real ones.
        RecordingStream::Factories stream;
        // The folder recordings are saved into; null: AppFolders::defaultRecordings().
        std::function<Url()> recordingsFolder;
        // Seconds of system uptime (the recording clock); null: CLOCK_MONOTONIC.
        std::function<double()> uptime;
        Chrome chrome;
        // Null: AppSound::play.
        std::function<void(AppSound::Case)> play;
        // Null: the shared diagnostic log.
        std::function<void(Diagnostics::Level, const std::string& category, const std::string& message)> log;
        // Where a recorded window is now, in global points; none while it cannot be read. Null:
        // asked of the X server.
        std::function<std::optional<Rect>(const ScreenSource::Window& window)> windowFrame;
    };

    static std::shared_ptr<RecordingController> create(Services services);
    ~RecordingController() override;
    RecordingController(const RecordingController&) = delete;
    RecordingController& operator=(const RecordingController&) = delete;

    // --- Entries of the application shell ---
    State state() const override { return state_; }
    // "record.screen", "record.window", "record.area", "record.gif"; ignored unless idle, while
    // the still capture is busy, or without screen access.
    void start(const std::string& commandId) override;
    // The still-capture toolbar's record and GIF buttons; false when it did not take the region.
    bool start(const Rect& region, bool gif) override;
    std::string menuBarTitle() const override;
    RecordingClock clock() const override { return clock_; }
    bool confirming() const override { return confirming_; }
    // The running recording (its own file).
    void stop() override;
    void flipPause() override;
    void restart() override;
    void deleteRecording() override;

    // --- Read by the other parts of the controller and by tests ---
    int64_t generation() const { return generation_; }
    const std::optional<Target>& target() const { return target_; }
    RecordingOutput output() const { return output_; }
    const RecordingPreferences& preferences() const { return preferences_; }
    bool starting() const { return starting_; }
    // The region of the last region recording, from "recording.lastRegion"; none when nothing
    // usable is stored.
    std::optional<Rect> lastRegion() const;
    std::shared_ptr<PreparationModel> model() const { return model_; }
    AreaOverlay* overlay() const { return overlay_.get(); }
    bool windowPickerOpen() const { return windowPicker_ != nullptr; }
    bool countdownShows() const;
    const std::optional<ResolvedTarget>& resolved() const { return resolved_; }
    std::pair<int, int> outputSize() const { return outputSize_; }
    // The window numbers of the recording chrome: the overlay's panels, the toolbar, the bar and
    // the camera bubble. Reading it makes the toolbar and the bar panels if they do not exist.
    std::vector<int64_t> chromeWindowNumbers();
    // What the recording bar shows (paused, the elapsed time) and its four buttons, bound to
    // flipPause(), restart(), deleteRecording() and stop(); made on first use.
    RecordingBarModel& barModel();

    // --- Preparation ---
    void prepare(const Target& target);
    void pickWindow(std::optional<Target> fallback);
    void chooseRegion(std::optional<Target> fallback);
    void switchMode(OverlayMode mode);
    void setOutput(RecordingOutput output);
    // The overlay's and the toolbar's keys; true: handled and swallowed.
    bool handleKey(const platform::KeyPress& key);
    void areaChanged(const Rect& area, bool final);
    void updateSizeText();
    void resizePreparationToolbar();
    void screenshot();
    void cancel();
    void screensChanged();

    // --- Camera and microphone while preparing ---
    void setCamera(bool on);
    void setMicrophone(bool on);
    void chooseCamera(std::optional<std::string> id);
    void chooseMicrophone(std::optional<std::string> id);
    MicrophoneChoice microphoneDenied();
    void cameraDenied();

    // --- Starting ---
    // The toolbar's record button and Return.
    void beginRecording();
    // The folder exists or could be made, and a file can be created in it. Thread: any.
    static bool folderIsWritable(const std::string& path);

private:
    explicit RecordingController(Services services);

    // Every assignment of the state; calls onStateChange when it changes.
    void setState(State state);
    void bindModels();
    RecordingPreferences loadPreferences() const;
    // Load, change one field, save, publish to the model and its listeners.
    void storePreference(const std::function<void(RecordingPreferences&)>& change);
    void notify(const std::string& title, const std::optional<std::string>& detail = std::nullopt);
    void log(Diagnostics::Level level, const std::string& message);
    void play(AppSound::Case sound);
    double uptime() const;
    std::vector<Rect> screenFrames() const;
    static OverlayMode modeOf(const Target& target);
    static std::optional<std::string> labelOf(const Target& target);
    void publishTarget();
    FloatingPanelPart& toolbar();
    FloatingPanelPart& bar();
    RecordingCountdownPart& countdown();
    CameraBubblePart& cameraPreview();
    void placeToolbar(const Rect& area, bool makeKey);
    void hidePreparation();
    void openPrivacy(platform::SettingsPane pane);
    // Microphone or camera access; the answer comes on the main thread.
    void authorize(platform::MediaKind kind, std::function<void(bool)> done);
    // A settings button is offered only where the desktop has a page for it.
    bool hasSettings(platform::SettingsPane pane) const;
    void startCameraPreview(bool prompt);
    void startMicrophone(bool prompt);
    void showCameraPreview();
    void stopCamera();
    void startLevelTimer();
    void watchScreens();
    void countdownEnded(bool reachedZero, int64_t ticket, Rect area);
    // The injected folder or the default one; either may ask the disk. Thread: background.
    static std::string recordingsFolderPath(const std::function<Url()>& folderOf);
    void folderAlert(const std::string& path);
    // Closes every panel and stops every timer of preparation and recording.
    void closeChrome();

    // Stream set-up: resolve on the main thread, open off it, enter the recording state back on it.
    void startCapture(int64_t ticket);
    void captureStarted(int64_t ticket, RecordingSession session, std::shared_ptr<RecordingEffects> effects);
    void captureFailed(int64_t ticket, std::exception_ptr error, std::shared_ptr<RecordingEffects> effects);
    // A new filter 0.3 s later for chrome that may have appeared (the bar, a bubble, the overlay's
    // panels made again). The window system leaves our windows out by their numbers, not by
    // process, so this is due whether or not our other windows are recorded.
    void refreshFilterSoon();
    void interrupted(std::exception_ptr error, int64_t ticket, bool streamRunning = false);
    // A sound of the running take stopped coming; the picture goes on. One notice for the sounds
    // lost within a moment of each other.
    void soundLost(RecordingStreamSetup::Sound sound, int64_t ticket);
    bool lostSystem_ = false, lostMicrophone_ = false, lostNoticePending_ = false;

    // --- The running recording (RecordingControllerRunning.cpp) ---
    // The recording chrome over the recorded area: overlay in its recording phase, the bar, the
    // clock's timers, the filter refresh.
    void enterRecordingChrome(const Rect& area);
    // Hands a stopped take to finishing; `stopStream` false when the stream already ended.
    void finishRecording(MediaTime stopTime, bool stopStream);
    // A repeating timer of the recording chrome, dropped when the chrome closes.
    void startTimer(double interval, std::function<void()> tick);
    // Carries the overlay, the effects' area and the camera bubble along with a moved window.
    void followWindow(const ScreenSource::Window& window);
    // The overlay's dimming and border and the bar's presence, as the stored settings now say.
    void applyChromeSettings();
    // The restart and delete question; the recording is paused while it is open. True: go ahead.
    bool confirm(const std::string& message, const std::string& informative, const std::string& action);
    // Stops feeding and discards the take (off the main thread); the running stream is handed back.
    std::unique_ptr<RecordingStream> tearDownCapture();
    std::optional<Rect> currentWindowFrame(const ScreenSource::Window& window);
    // The X server's answer for the window being followed, kept for the recording.
    std::shared_ptr<void> windowFollower_;
    std::shared_ptr<RecordingBarModel> barModel_;
    // The bar's elapsed text from the clock now.
    void publishElapsed();

    Services services_;

    State state_ = State::idle;
    int64_t generation_ = 0;
    std::optional<Target> target_;
    RecordingOutput output_ = RecordingOutput::video;
    RecordingPreferences preferences_;
    bool starting_ = false;
    bool confirming_ = false;
    std::unique_ptr<AreaOverlay> overlay_;
    std::shared_ptr<PreparationModel> model_;
    std::unique_ptr<FloatingPanelPart> toolbar_;
    std::unique_ptr<FloatingPanelPart> bar_;
    std::unique_ptr<RecordingCountdownPart> countdown_;
    std::unique_ptr<CameraBubblePart> cameraPreview_;
    std::shared_ptr<SelectionSession> windowPicker_;
    std::vector<std::shared_ptr<TimerHandle>> timers_;
    std::shared_ptr<TimerHandle> levelTimer_;
    // The screen observer: connected while the chrome is up.
    std::shared_ptr<void> screenObserver_;
    std::shared_ptr<MicrophoneSource> microphone_;
    std::shared_ptr<CameraSource> camera_;
    std::unique_ptr<RecordingStream> stream_;
    std::shared_ptr<RecordingWriter> writer_;
    std::shared_ptr<RecordingEffects> effects_;
    std::optional<ResolvedTarget> resolved_;
    std::pair<int, int> outputSize_{0, 0};
    RecordingClock clock_;
};

}  // namespace capture::app
