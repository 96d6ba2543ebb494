// Preparation: what is recorded is shown on the screen and can be changed until the user starts
// or cancels.

#include <QGuiApplication>
#include <QObject>
#include <QScreen>

#include "BriskletCapture/Recording/Devices/CameraSource.h"
#include "BriskletCapture/Recording/Devices/MicrophoneSource.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Recording/RecordingController.h"
#include "BriskletCapture/Recording/RecordingEffects.h"
#include "CaptureCore/Capture/SelectionGeometry.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Recording/RecordingGeometry.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

namespace capture::app {

namespace {

constexpr uint32_t kKeypadEnter = 76;
constexpr uint32_t kLeft = 123, kRight = 124, kDown = 125, kUp = 126;

}  // namespace

void RecordingController::bindModels() {
    std::weak_ptr<RecordingController> weak = weak_from_this();
    auto with = [weak](auto action) {
        return [weak, action](auto&&... arguments) {
            if (auto self = weak.lock()) action(*self, arguments...);
        };
    };
    model_->cancel = with([](RecordingController& self) { self.cancel(); });
    model_->screenshot = with([](RecordingController& self) { self.screenshot(); });
    model_->chooseMode = with([](RecordingController& self, OverlayMode mode) { self.switchMode(mode); });
    model_->setOutput =
        with([](RecordingController& self, RecordingOutput output) { self.setOutput(output); });
    model_->onPreferencesChanged = with([](RecordingController& self) {
        self.updateSizeText();
        self.resizePreparationToolbar();
    });
    model_->setCamera = with([](RecordingController& self, bool on) { self.setCamera(on); });
    model_->setMicrophone = with([](RecordingController& self, bool on) { self.setMicrophone(on); });
    model_->chooseCamera =
        with([](RecordingController& self, const std::optional<std::string>& id) { self.chooseCamera(id); });
    model_->chooseMicrophone = with(
        [](RecordingController& self, const std::optional<std::string>& id) { self.chooseMicrophone(id); });
    model_->record = with([](RecordingController& self) { self.beginRecording(); });
}

void RecordingController::screenshot() {
    if (target_ && onScreenshotRegion) onScreenshotRegion(target_->area);
}

void RecordingController::setOutput(RecordingOutput output) {
    output_ = output;
    model_->publishOutput(output);
    resizePreparationToolbar();
}

// MARK: preparing a target

void RecordingController::prepare(const Target& target) {
    target_ = target;
    setState(State::preparing);
    const RecordingPreferences fresh = loadPreferences();

    const OverlayMode mode = modeOf(target);
    const std::optional<std::string> label = labelOf(target);
    if (overlay_) {
        overlay_->setArea(target.area);
        overlay_->setMode(mode);
        overlay_->setLabel(label);
        overlay_->refresh();
        overlay_->setPhase(AreaOverlay::Phase::preparing);
        overlay_->refresh();
    } else {
        overlay_ = services_.chrome.overlay(target.area, mode, label);
        std::weak_ptr<RecordingController> weak = weak_from_this();
        overlay_->setKeyHandler([weak](const platform::KeyPress& key) {
            auto self = weak.lock();
            return self && self->handleKey(key);
        });
        overlay_->setOnAreaChange([weak](const Rect& area, bool final) {
            if (auto self = weak.lock()) self->areaChanged(area, final);
        });
    }
    overlay_->show();

    model_->publishMode(mode);
    model_->publishOutput(output_);
    model_->publishPreferences(fresh);
    updateSizeText();

    {
        std::weak_ptr<RecordingController> weak = weak_from_this();
        toolbar().setKeyHandler([weak](const platform::KeyPress& key) {
            auto self = weak.lock();
            return self && self->handleKey(key);
        });
    }
    placeToolbar(target.area, true);

    if (camera_)
        showCameraPreview();
    else if (fresh.camera)
        startCameraPreview(false);
    if (fresh.microphone && !microphone_->running()) startMicrophone(false);

    watchScreens();
    if (!levelTimer_) startLevelTimer();
}

void RecordingController::placeToolbar(const Rect& area, bool makeKey) {
    FloatingPanelPart& panel = toolbar();
    panel.place(area);
    panel.orderFront(makeKey);
}

void RecordingController::hidePreparation() {
    if (overlay_) overlay_->close();
    if (toolbar_) toolbar_->orderOut();
    if (cameraPreview_) cameraPreview_->close();
}

void RecordingController::pickWindow(std::optional<Target> fallback) {
    hidePreparation();
    const int64_t ticket = generation_;
    std::weak_ptr<RecordingController> weak = weak_from_this();
    MainActor::post([weak, ticket, fallback] {
        auto self = weak.lock();
        if (!self) return;
        std::vector<ScreenSource::Window> windows;
        try {
            windows = ScreenSource::windows();
        } catch (...) {
            if (self->generation_ != ticket) return;
            const std::exception_ptr error = std::current_exception();
            self->cancel();
            self->notify(kFailureTitle, RecordingErrors::describe(error));
            return;
        }
        if (self->generation_ != ticket || self->state_ != State::preparing) return;
        if (windows.empty()) {
            self->notify(kNoWindows);
            if (fallback)
                self->prepare(*fallback);
            else
                self->cancel();
            return;
        }
        SelectionRequest request;
        request.windows = std::move(windows);
        request.selectingWindow = true;
        auto answered = std::make_shared<bool>(false);
        auto answer = [weak, ticket, fallback, answered](std::optional<SelectionResult> result) {
            *answered = true;
            auto self = weak.lock();
            if (!self) return;
            self->windowPicker_.reset();
            if (self->generation_ != ticket || self->state_ != State::preparing) return;
            if (result && result->windowValue()) {
                const ScreenSource::Window& window = *result->windowValue();
                self->prepare(Target::ofWindow(window));
            } else if (result) {
                self->prepare(Target::region(result->rect()));
            } else if (fallback) {
                self->prepare(*fallback);
            } else {
                self->cancel();
            }
        };
        if (!self->services_.selection) {
            answer(std::nullopt);
            return;
        }
        std::shared_ptr<SelectionSession> session =
            self->services_.selection->present(std::move(request), answer);
        // A presenter that answered before returning has nothing left open.
        if (!*answered) self->windowPicker_ = std::move(session);
    });
}

void RecordingController::chooseRegion(std::optional<Target> fallback) {
    hidePreparation();
    const int64_t ticket = generation_;
    std::weak_ptr<RecordingController> weak = weak_from_this();
    services_.capture->chooseRegion(true, [weak, ticket, fallback](std::optional<Rect> answer) {
        auto self = weak.lock();
        if (!self || self->generation_ != ticket || self->state_ != State::preparing) return;
        if (answer && answer->width() >= kSmallestAnswer && answer->height() >= kSmallestAnswer) {
            const Rect drawn = answer->standardized();
            const double width = std::max(drawn.width(), kMinimumSide);
            const double height = std::max(drawn.height(), kMinimumSide);
            // The top edge is the larger y: growing keeps it and extends downwards.
            Rect grown(drawn.minX(), drawn.maxY() - height, width, height);
            grown = SelectionGeometry::clamp(grown, RecordingGeometry::unionOf(self->screenFrames()));
            self->prepare(Target::region(grown));
        } else if (fallback) {
            self->prepare(*fallback);
        } else {
            self->cancel();
        }
    });
}

void RecordingController::switchMode(OverlayMode mode) {
    if (state_ != State::preparing || !target_) return;
    const Target current = *target_;
    switch (mode) {
        case OverlayMode::window:
            pickWindow(current);
            break;
        case OverlayMode::display: {
            const std::vector<ScreenSource::Display> displays = ScreenSource::displays();
            if (displays.empty()) return;
            std::vector<Rect> frames;
            for (const ScreenSource::Display& display : displays) frames.push_back(display.frame);
            const size_t index = SelectionGeometry::largestOverlap(current.area, frames).value_or(0);
            prepare(Target::ofDisplay(displays[index]));
            break;
        }
        case OverlayMode::region:
            if (current.kind == TargetKind::window) {
                const Rect area =
                    SelectionGeometry::clamp(current.area, RecordingGeometry::unionOf(screenFrames()));
                prepare(Target::region(area));
            } else {
                chooseRegion(current);
            }
            break;
    }
}

bool RecordingController::handleKey(const platform::KeyPress& key) {
    if (state_ != State::preparing || starting_ || countdownShows()) return false;
    const uint32_t held = key.modifiers & KeyCodes::allModifiers;
    switch (key.keyCode) {
        case KeyCodes::returnKey:
        case kKeypadEnter:
            if (held != 0) return false;
            beginRecording();
            return true;
        case KeyCodes::escape:
            cancel();
            return true;
        case kLeft:
        case kRight:
        case kDown:
        case kUp: {
            if (!target_ || target_->kind != TargetKind::region) return false;
            const SelectionGeometry::Arrow arrow = key.keyCode == kLeft    ? SelectionGeometry::Arrow::left
                                                   : key.keyCode == kRight ? SelectionGeometry::Arrow::right
                                                   : key.keyCode == kDown  ? SelectionGeometry::Arrow::down
                                                                           : SelectionGeometry::Arrow::up;
            const Rect area =
                SelectionGeometry::nudge(target_->area, arrow, (key.modifiers & KeyCodes::shift) != 0,
                                         (key.modifiers & KeyCodes::option) != 0, kMinimumSide,
                                         RecordingGeometry::unionOf(screenFrames()));
            if (overlay_) {
                overlay_->setArea(area);
                overlay_->setMode(OverlayMode::region);
                overlay_->setLabel(std::nullopt);
                overlay_->refresh();
            }
            areaChanged(area, true);
            return true;
        }
        default:
            return false;
    }
}

void RecordingController::areaChanged(const Rect& area, bool) {
    if (state_ != State::preparing) return;
    target_ = Target::region(area);
    model_->publishMode(OverlayMode::region);
    updateSizeText();
    toolbar().place(area);
    if (cameraPreview_) cameraPreview_->update(area);
}

void RecordingController::updateSizeText() {
    if (!target_) return;
    // The pixels the stream will read, so the text is the movie's size: a region on a fraction
    // of a pixel is widened to whole, even pixels there.
    std::optional<Size> pixels = RecordingStreamSetup::sourcePixels(*target_);
    if (!pixels) {
        double scale = 1;
        for (const ScreenSource::Display& display : ScreenSource::displays())
            if (display.frame.intersects(target_->area)) {
                scale = display.scale;
                break;
            }
        pixels = Size(target_->area.width() * scale, target_->area.height() * scale);
    }
    const RecordingPreferences stored = loadPreferences();
    const auto [width, height] = RecordingEncoding::outputSize(*pixels, stored.fps, stored.maxResolution);
    model_->publishSizeText(QString::fromStdString(std::to_string(width) + " × " + std::to_string(height)));
}

void RecordingController::resizePreparationToolbar() {
    if (state_ != State::preparing || !target_) return;
    const Rect area = target_->area;
    std::weak_ptr<RecordingController> weak = weak_from_this();
    // One turn later the toolbar's content has taken its new size.
    MainActor::post([weak, area] {
        auto self = weak.lock();
        if (self && self->state_ == State::preparing) self->toolbar().place(area);
    });
}

// MARK: leaving

void RecordingController::cancel() {
    ++generation_;
    if (countdown_) countdown_->cancel();
    if (windowPicker_) {
        std::shared_ptr<SelectionSession> picker = std::move(windowPicker_);
        picker->cancel();
    }
    closeChrome();
    microphone_->setSink(nullptr);
    microphone_->setEndedHandler(nullptr);
    microphone_->stop();
    target_.reset();
    clock_.reset();
    setState(State::idle);
}

void RecordingController::closeChrome() {
    if (countdown_) countdown_->cancel();
    if (overlay_) {
        overlay_->close();
        overlay_.reset();
    }
    if (toolbar_) toolbar_->orderOut();
    if (bar_) bar_->orderOut();
    stopCamera();
    for (const std::shared_ptr<TimerHandle>& timer : timers_) timer->cancel();
    timers_.clear();
    screenObserver_.reset();
    if (levelTimer_) {
        levelTimer_->cancel();
        levelTimer_.reset();
    }
    model_->publishMicLevel(0);
}

// MARK: screens coming and going

void RecordingController::watchScreens() {
    if (screenObserver_ || !qGuiApp) return;
    auto context = std::shared_ptr<QObject>(new QObject, [](QObject* object) { object->deleteLater(); });
    std::weak_ptr<RecordingController> weak = weak_from_this();
    auto changed = [weak] {
        MainActor::post([weak] {
            if (auto self = weak.lock()) self->screensChanged();
        });
    };
    QObject* raw = context.get();
    auto follow = [raw, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, raw, changed);
    };
    for (QScreen* screen : QGuiApplication::screens()) follow(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, raw, [follow, changed](QScreen* screen) {
        follow(screen);
        changed();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, raw, changed);
    screenObserver_ = std::move(context);
}

void RecordingController::screensChanged() {
    if (!overlay_ || !target_) return;
    if (state_ == State::recording || state_ == State::paused) {
        overlay_->show();
        refreshFilterSoon();
        return;
    }
    if (state_ != State::preparing) return;
    switch (target_->kind) {
        case TargetKind::window:
            break;
        case TargetKind::display: {
            bool present = false;
            for (const ScreenSource::Display& display : ScreenSource::displays())
                if (target_->display && display.id == target_->display->id) present = true;
            if (!present) {
                notify(kDisplayGone);
                cancel();
                return;
            }
            break;
        }
        case TargetKind::region: {
            const std::vector<Rect> frames = screenFrames();
            if (!RecordingGeometry::isVisible(target_->area, frames)) {
                const Rect area = SelectionGeometry::clamp(target_->area, RecordingGeometry::unionOf(frames));
                target_ = Target::region(area);
                overlay_->setArea(area);
                overlay_->setMode(OverlayMode::region);
                overlay_->setLabel(std::nullopt);
                overlay_->refresh();
            }
            break;
        }
    }
    overlay_->show();
    toolbar().place(target_->area);
}

}  // namespace capture::app
