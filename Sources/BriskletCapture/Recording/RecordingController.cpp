#include "BriskletCapture/Recording/RecordingController.h"

#include <algorithm>
#include <cmath>

#include "BriskletCapture/Recording/Devices/CameraSource.h"
#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"
#include "BriskletCapture/Recording/Devices/MicrophoneSource.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Recording/RecordingEffects.h"
#include "CaptureCore/Recording/MediaTime.h"
#include "CaptureCore/Recording/RecordingGeometry.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Settings/RectString.h"

namespace capture::app {

std::shared_ptr<RecordingController> RecordingController::create(Services services) {
    std::shared_ptr<RecordingController> controller(new RecordingController(std::move(services)));
    controller->bindModels();
    return controller;
}

RecordingController::RecordingController(Services services)
    : services_(std::move(services)),
      preferences_(loadPreferences()),
      model_(std::make_shared<PreparationModel>(services_.defaults)),
      microphone_(services_.microphone) {}

RecordingController::~RecordingController() {
    // Nothing outlives the controller that could call back into it: every closure holds it weakly.
    if (microphone_) {
        microphone_->setSink(nullptr);
        microphone_->setEndedHandler(nullptr);
    }
}

// MARK: the state and its ticket

void RecordingController::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    if (onStateChange) onStateChange();
}

void RecordingController::start(const std::string& commandId) {
    if (state_ != State::idle) return;
    if (services_.capture->busy()) return;
    if (!services_.capture->ensurePermission()) return;
    ++generation_;
    preferences_ = loadPreferences();
    output_ = commandId == "record.gif" ? RecordingOutput::gif : RecordingOutput::video;
    setState(State::preparing);

    if (commandId == "record.window") {
        pickWindow(std::nullopt);
    } else if (commandId == "record.screen") {
        std::optional<ScreenSource::Display> display = ScreenSource::pointerDisplay();
        if (!display) {
            cancel();
            return;
        }
        prepare(Target::ofDisplay(*display));
    } else {
        std::optional<Rect> remembered = preferences_.rememberRegion ? lastRegion() : std::nullopt;
        if (remembered && RecordingGeometry::isVisible(*remembered, screenFrames()))
            prepare(Target::region(*remembered));
        else
            chooseRegion(std::nullopt);
    }
}

bool RecordingController::start(const Rect& region, bool gif) {
    if (state_ != State::idle) return false;
    if (!services_.capture->ensurePermission()) return false;
    ++generation_;
    preferences_ = loadPreferences();
    output_ = gif ? RecordingOutput::gif : RecordingOutput::video;
    setState(State::preparing);
    prepare(Target::region(region));
    return true;
}

std::string RecordingController::menuBarTitle() const {
    if (state_ != State::recording && state_ != State::paused) return {};
    if (!loadPreferences().menuBarTime) return {};
    const std::string text = RecordingClock::format(clock_.elapsed(uptime()));
    return state_ == State::paused ? "❚❚ " + text : text;
}

std::optional<Rect> RecordingController::lastRegion() const {
    UserDefaults& defaults = services_.defaults ? *services_.defaults : UserDefaults::standard();
    std::optional<std::string> text = defaults.string(kLastRegionKey);
    if (!text) return std::nullopt;
    return RectString::decodeNonEmpty(*text);
}

bool RecordingController::countdownShows() const {
    return countdown_ && countdown_->hasPanel();
}

// MARK: shared helpers

RecordingPreferences RecordingController::loadPreferences() const {
    if (services_.defaults) return RecordingPreferences::box(*services_.defaults).load();
    return RecordingPreferences::box().load();
}

void RecordingController::storePreference(const std::function<void(RecordingPreferences&)>& change) {
    model_->writeBack(change);
}

void RecordingController::notify(const std::string& title, const std::optional<std::string>& detail) {
    if (services_.bus && services_.bus->notify) services_.bus->notify(title, detail);
}

void RecordingController::log(Diagnostics::Level level, const std::string& message) {
    if (services_.log)
        services_.log(level, "recording", message);
    else
        logEvent("recording", message, level);
}

void RecordingController::play(AppSound::Case sound) {
    if (services_.play)
        services_.play(sound);
    else
        AppSound::play(sound);
}

double RecordingController::uptime() const {
    return services_.uptime ? services_.uptime() : MediaTime::now().seconds();
}

std::vector<Rect> RecordingController::screenFrames() const {
    std::vector<Rect> frames;
    for (const ScreenSource::Display& display : ScreenSource::displays()) frames.push_back(display.frame);
    return frames;
}

RecordingController::OverlayMode RecordingController::modeOf(const Target& target) {
    switch (target.kind) {
        case TargetKind::window:
            return OverlayMode::window;
        case TargetKind::display:
            return OverlayMode::display;
        case TargetKind::region:
            break;
    }
    return OverlayMode::region;
}

std::optional<std::string> RecordingController::labelOf(const Target& target) {
    if (target.kind == TargetKind::window && target.window) return target.window->title;
    return std::nullopt;
}

FloatingPanelPart& RecordingController::toolbar() {
    if (!toolbar_) toolbar_ = services_.chrome.toolbar(model_);
    return *toolbar_;
}

FloatingPanelPart& RecordingController::bar() {
    if (!bar_) {
        barModel();
        bar_ = services_.chrome.bar(barModel_);
    }
    return *bar_;
}

RecordingCountdownPart& RecordingController::countdown() {
    if (!countdown_) countdown_ = services_.chrome.countdown();
    return *countdown_;
}

CameraBubblePart& RecordingController::cameraPreview() {
    if (!cameraPreview_) {
        cameraPreview_ = services_.chrome.cameraPreview();
        std::weak_ptr<RecordingController> weak = weak_from_this();
        cameraPreview_->setOnMove([weak](const Rect& frame) {
            auto self = weak.lock();
            if (self && self->effects_) self->effects_->setCameraRect(frame);
        });
    }
    return *cameraPreview_;
}

std::vector<int64_t> RecordingController::chromeWindowNumbers() {
    std::vector<int64_t> numbers;
    if (overlay_)
        for (uint32_t number : overlay_->windowNumbers()) numbers.push_back(number);
    if (std::optional<uint32_t> number = toolbar().windowNumber()) numbers.push_back(*number);
    if (std::optional<uint32_t> number = bar().windowNumber()) numbers.push_back(*number);
    if (cameraPreview_ && cameraPreview_->hasPanel())
        if (std::optional<uint32_t> number = cameraPreview_->windowNumber()) numbers.push_back(*number);
    return numbers;
}

bool RecordingController::hasSettings(platform::SettingsPane pane) const {
    return services_.settings && services_.settings->canOpen(pane);
}

void RecordingController::openPrivacy(platform::SettingsPane pane) {
    if (services_.settings) services_.settings->open(pane);
}

}  // namespace capture::app
