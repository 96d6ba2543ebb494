// The running recording: the chrome switched to its recording phase, the clock and window
// follower ticking, settings applied as they are stored, pause, and the four things a user can do
// to a take (pause, stop, restart, delete), the last two asked first once the take is long
// enough. A stopped take goes to the finisher; a GIF recording then to its conversion.

#include "BriskletCapture/Recording/Devices/MicrophoneSource.h"
#include "BriskletCapture/Recording/RecordingBarModel.h"
#include "BriskletCapture/Recording/RecordingController.h"
#include "BriskletCapture/Recording/RecordingEffects.h"
#include "BriskletCapture/Recording/RecordingFinisher.h"
#include "BriskletCapture/Recording/RecordingGIFConversion.h"
#include "CaptureCore/Recording/MediaTime.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "Platform/WindowSystem.h"

namespace capture::app {

namespace {

// A take shorter than this is restarted or deleted without asking.
constexpr double kAskFrom = 3;
constexpr double kClockTick = 0.25;
constexpr double kFollowInterval = 0.5;
constexpr double kRestartPause = 0.1;

// A defaults observer kept among the chrome's timers, so that closing the chrome, which cancels
// every timer, also ends the observation.
class DefaultsObservation : public TimerHandle {
public:
    DefaultsObservation(UserDefaults& defaults, UserDefaults::Observer observer)
        : defaults_(defaults), token_(defaults.addObserver(std::move(observer))) {}
    ~DefaultsObservation() override { cancel(); }
    void cancel() override {
        if (token_ < 0) return;
        defaults_.removeObserver(token_);
        token_ = -1;
    }

private:
    UserDefaults& defaults_;
    int token_;
};

}  // namespace

void RecordingController::enterRecordingChrome(const Rect& area) {
    const RecordingPreferences stored = loadPreferences();
    if (overlay_) {
        overlay_->setDimOutside(stored.dimOutside);
        overlay_->refresh();
        overlay_->setShowBorder(stored.showBorder);
        overlay_->refresh();
        overlay_->setArea(area);
        overlay_->setMode(target_ ? modeOf(*target_) : OverlayMode::region);
        overlay_->setLabel(target_ ? labelOf(*target_) : std::nullopt);
        overlay_->refresh();
        overlay_->setPhase(AreaOverlay::Phase::recording);
        overlay_->refresh();
    }
    if (toolbar_) toolbar_->orderOut();
    barModel().setPaused(false);
    publishElapsed();
    if (stored.showControlBar) {
        bar().place(area);
        bar().orderFront(false);
    }
    refreshFilterSoon();

    for (const std::shared_ptr<TimerHandle>& timer : timers_) timer->cancel();
    timers_.clear();
    windowFollower_.reset();
    std::weak_ptr<RecordingController> weak = weak_from_this();
    startTimer(kClockTick, [weak] {
        auto self = weak.lock();
        if (self && (self->state_ == State::recording || self->state_ == State::paused)) self->publishElapsed();
    });
    if (target_ && target_->kind == TargetKind::window && target_->window) {
        const ScreenSource::Window window = *target_->window;
        startTimer(kFollowInterval, [weak, window] {
            if (auto self = weak.lock()) self->followWindow(window);
        });
    }
    UserDefaults& defaults = services_.defaults ? *services_.defaults : UserDefaults::standard();
    timers_.push_back(std::make_shared<DefaultsObservation>(defaults, [weak](const std::string&) {
        // Observers run where the change was made; the work belongs on the main thread.
        MainActor::post([weak] {
            if (auto self = weak.lock()) self->applyChromeSettings();
        });
    }));
}

RecordingBarModel& RecordingController::barModel() {
    if (!barModel_) {
        barModel_ = std::make_shared<RecordingBarModel>();
        std::weak_ptr<RecordingController> weak = weak_from_this();
        // The bar's pause button, like the menu's, does nothing while a confirmation is open.
        barModel_->togglePause = [weak] {
            if (auto self = weak.lock(); self && !self->confirming_) self->flipPause();
        };
        barModel_->restart = [weak] {
            if (auto self = weak.lock()) self->restart();
        };
        barModel_->deleteRecording = [weak] {
            if (auto self = weak.lock()) self->deleteRecording();
        };
        barModel_->stop = [weak] {
            if (auto self = weak.lock()) self->stop();
        };
    }
    return *barModel_;
}

void RecordingController::publishElapsed() {
    barModel().setElapsed(QString::fromStdString(RecordingClock::format(clock_.elapsed(uptime()))));
}

void RecordingController::startTimer(double interval, std::function<void()> tick) {
    timers_.push_back(services_.scheduler->scheduleRepeating(interval, std::move(tick)));
}

std::optional<Rect> RecordingController::currentWindowFrame(const ScreenSource::Window& window) {
    if (services_.windowFrame) return services_.windowFrame(window);
    auto follower = std::static_pointer_cast<platform::WindowFollower>(windowFollower_);
    if (!follower || follower->window() != window.source.topLevel) {
        follower = platform::windowSystem::windowFollower(window.source.topLevel);
        windowFollower_ = follower;
    }
    const std::optional<Rect> pixels = follower->currentPixels();
    if (!pixels) return std::nullopt;
    return ScreenSource::geometry().globalFromPixels(*pixels);
}

void RecordingController::followWindow(const ScreenSource::Window& window) {
    if (state_ != State::recording && state_ != State::paused) return;
    const std::optional<Rect> frame = currentWindowFrame(window);
    // A window that closed is not handled here: its stream reports the end by itself.
    if (!frame || frame->size.width <= 0 || frame->size.height <= 0) return;
    if (overlay_) {
        if (overlay_->area() == *frame) return;
        overlay_->setArea(*frame);
        overlay_->setMode(OverlayMode::window);
        overlay_->setLabel(window.title);
        overlay_->refresh();
    }
    if (effects_) effects_->setArea(*frame);
    if (cameraPreview_) cameraPreview_->update(*frame);
}

void RecordingController::applyChromeSettings() {
    if ((state_ != State::recording && state_ != State::paused) || !resolved_) return;
    const RecordingPreferences stored = loadPreferences();
    if (overlay_) {
        // The overlay keeps no copy we can read back; setting an unchanged value only repaints.
        overlay_->setDimOutside(stored.dimOutside);
        overlay_->setShowBorder(stored.showBorder);
        overlay_->refresh();
    }
    const bool shown = bar_ && bar_->isVisible();
    if (stored.showControlBar && !shown) {
        bar().place(resolved_->area);
        bar().orderFront(false);
        refreshFilterSoon();
    } else if (!stored.showControlBar && shown) {
        bar_->orderOut();
    }
}

void RecordingController::flipPause() {
    const MediaTime now = MediaTime::now();
    if (state_ == State::paused) {
        if (writer_) writer_->resume(now);
        clock_.resume(uptime());
        setState(State::recording);
        barModel().setPaused(false);
    } else if (state_ == State::recording) {
        if (writer_) writer_->pause(now);
        clock_.pause(uptime());
        setState(State::paused);
        barModel().setPaused(true);
    }
    publishElapsed();
}

void RecordingController::stop() {
    if (state_ != State::recording && state_ != State::paused) return;
    if (!stream_ || !writer_ || !effects_ || confirming_) return;
    const MediaTime stopTime = MediaTime::now();
    ++generation_;
    setState(State::saving);
    finishRecording(stopTime, true);
}

bool RecordingController::confirm(const std::string& message, const std::string& informative,
                                  const std::string& action) {
    // The alert runs a nested event loop: keep ourselves alive through it.
    std::shared_ptr<RecordingController> keep = shared_from_this();
    confirming_ = true;
    const bool wasRecording = state_ == State::recording;
    if (wasRecording) flipPause();
    // The bar is an unmanaged window above every managed one, the question included: it steps
    // aside while the question is open, or it could hide the question's text.
    const bool barShown = bar_ && bar_->isVisible();
    if (barShown) bar_->orderOut();
    Alert alert{message, informative, {"유지", action}};
    alert.escapeButton = 0;  // Escape and closing the alert keep the recording
    const bool confirmed = services_.alerts->runModal(alert) == 1;
    if (!confirmed && wasRecording && state_ == State::paused) flipPause();
    if (barShown && !confirmed && (state_ == State::recording || state_ == State::paused) && resolved_ &&
        loadPreferences().showControlBar) {
        bar().place(resolved_->area);
        bar().orderFront(false);
        refreshFilterSoon();
    }
    confirming_ = false;
    return confirmed;
}

std::unique_ptr<RecordingStream> RecordingController::tearDownCapture() {
    std::unique_ptr<RecordingStream> stream = std::move(stream_);
    microphone_->setSink(nullptr);
    microphone_->setEndedHandler(nullptr);
    if (effects_) effects_->stop();
    effects_.reset();
    if (std::shared_ptr<RecordingWriter> writer = std::move(writer_)) {
        // Discarding waits for the writer's queue and deletes the working file.
        services_.background->post([writer] { writer->discard(); });
    }
    resolved_.reset();
    clock_.reset();
    if (bar_) bar_->orderOut();
    for (const std::shared_ptr<TimerHandle>& timer : timers_) timer->cancel();
    timers_.clear();
    windowFollower_.reset();
    return stream;
}

void RecordingController::restart() {
    if ((state_ != State::recording && state_ != State::paused) || confirming_) return;
    if (clock_.elapsed(uptime()) >= kAskFrom) {
        if (!confirm("녹화를 다시 시작할까요?", "지금까지 녹화한 내용은 지워져요.", "다시 시작")) return;
        if (state_ != State::recording && state_ != State::paused) return;
    }
    const int64_t ticket = ++generation_;
    std::shared_ptr<RecordingStream> old = tearDownCapture();
    setState(State::preparing);
    std::weak_ptr<RecordingController> weak = weak_from_this();
    services_.background->post([weak, ticket, old] {
        if (old) {
            try {
                old->stopCapture();
            } catch (...) {
                // The new take starts whether or not the old stream stopped cleanly.
            }
        }
        MainActor::post([weak, ticket] {
            auto self = weak.lock();
            if (!self || self->generation_ != ticket) return;
            self->services_.scheduler->schedule(kRestartPause, [weak, ticket] {
                auto self = weak.lock();
                if (self && self->generation_ == ticket && self->state_ == State::preparing) self->startCapture(ticket);
            });
        });
    });
}

void RecordingController::deleteRecording() {
    if ((state_ != State::recording && state_ != State::paused) || confirming_) return;
    if (clock_.elapsed(uptime()) >= kAskFrom) {
        if (!confirm("녹화를 삭제할까요?", "지금까지 녹화한 내용이 저장되지 않아요.", "삭제")) return;
        if (state_ != State::recording && state_ != State::paused) return;
    }
    ++generation_;
    std::shared_ptr<RecordingStream> old = tearDownCapture();
    if (old) {
        services_.background->post([old] {
            try {
                old->stopCapture();
            } catch (...) {
            }
        });
    }
    play(AppSound::delete_);
    log(Diagnostics::Level::info, "deleted");
    cancel();
}

void RecordingController::finishRecording(MediaTime stopTime, bool stopStream) {
    RecordingFinisher::Handover handover;
    handover.stream = std::shared_ptr<RecordingStream>(std::move(stream_));
    handover.stopStream = stopStream;
    handover.writer = std::move(writer_);
    handover.effects = std::move(effects_);
    handover.stopTime = stopTime;
    handover.format = preferences_.format;
    handover.fps = int(preferences_.fps);
    handover.outputSize = Size{double(outputSize_.first), double(outputSize_.second)};
    if (resolved_) handover.area = resolved_->area;
    handover.output = output_;
    resolved_.reset();

    std::weak_ptr<RecordingController> weak = weak_from_this();
    RecordingFinisher::Hooks hooks;
    hooks.stopMicrophone = [weak] {
        if (auto self = weak.lock()) {
            self->microphone_->setSink(nullptr);
            self->microphone_->setEndedHandler(nullptr);
            self->microphone_->stop();
        }
    };
    hooks.closeChrome = [weak] {
        if (auto self = weak.lock()) self->closeChrome();
    };
    hooks.returnToIdle = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->clock_.reset();
        self->target_.reset();
        self->setState(State::idle);
    };
    AppBus* bus = services_.bus;
    std::optional<Url> folder;
    if (services_.recordingsFolder) folder = services_.recordingsFolder();
    hooks.makeGIF = [bus, folder](const MediaItem& movie) {
        RecordingGIFConversion::Services services;
        services.bus = bus;
        services.recordingsFolder = folder;
        RecordingGIFConversion::start(movie, services);
    };
    RecordingFinisher::Services services;
    services.bus = bus;
    services.play = services_.play;
    services.recordingsFolder = folder;
    RecordingFinisher::start(std::move(handover), std::move(hooks), std::move(services));
}

}  // namespace capture::app
