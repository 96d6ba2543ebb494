// The camera bubble and the microphone while a recording is prepared: access, the stored switch,
// the running sources, the bubble and the level meter.

#include <cmath>
#include <future>

#include "BriskletCapture/Recording/Devices/CameraSource.h"
#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"
#include "BriskletCapture/Recording/Devices/MicrophoneSource.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Recording/RecordingController.h"
#include "BriskletCapture/Recording/RecordingEffects.h"

namespace capture::app {

namespace {

// Waits for a device's start off the main thread and hands the outcome back to it.
void whenStarted(const std::shared_ptr<Executor>& background, std::future<void> started,
                 std::function<void(std::exception_ptr)> done) {
    auto shared = std::make_shared<std::future<void>>(std::move(started));
    background->post([shared, done = std::move(done)] {
        std::exception_ptr error;
        try {
            shared->get();
        } catch (...) {
            error = std::current_exception();
        }
        MainActor::post([done, error] { done(error); });
    });
}

}  // namespace

// The alerts' texts: a Linux desktop has no privacy pages for devices; the sound server and the
// device nodes' permissions decide instead.
namespace RecordingAlertTexts {
const char* const kMicrophoneTitle = "마이크를 쓸 수 없어요";
const char* const kMicrophoneText =
    "사운드 서버가 브리스클릿 캡처의 접속을 받지 않아요. 데스크톱의 사운드 설정에서 입력 장치를 확인해 "
    "주세요.";
const char* const kCameraTitle = "카메라를 쓸 수 없어요";
const char* const kCameraText =
    "이 계정으로 카메라 장치를 열 수 없어요. 계정을 video 그룹에 넣고 다시 로그인한 뒤 시도해 주세요.";
const char* const kSoundSettings = "사운드 설정 열기";
}  // namespace RecordingAlertTexts

void RecordingController::authorize(platform::MediaKind kind, std::function<void(bool)> done) {
    if (services_.authorize)
        services_.authorize(kind, std::move(done));
    else
        CaptureDeviceList::authorize(kind, std::move(done));
}

void RecordingController::setCamera(bool on) {
    if (on) {
        startCameraPreview(true);
        return;
    }
    storePreference([](RecordingPreferences& p) { p.camera = false; });
    stopCamera();
}

void RecordingController::setMicrophone(bool on) {
    if (on) {
        startMicrophone(true);
        return;
    }
    storePreference([](RecordingPreferences& p) { p.microphone = false; });
    microphone_->stop();
    model_->publishMicLevel(0);
    resizePreparationToolbar();
}

void RecordingController::chooseCamera(std::optional<std::string> id) {
    storePreference([&id](RecordingPreferences& p) { p.cameraDevice = id; });
    if (model_->preferences().camera) startCameraPreview(false);
}

void RecordingController::chooseMicrophone(std::optional<std::string> id) {
    storePreference([&id](RecordingPreferences& p) { p.microphoneDevice = id; });
    if (model_->preferences().microphone) startMicrophone(false);
}

void RecordingController::startMicrophone(bool prompt) {
    const int64_t ticket = generation_;
    std::weak_ptr<RecordingController> weak = weak_from_this();
    auto answered = [weak, ticket, prompt](bool granted) {
        auto self = weak.lock();
        if (!self) return;
        if (!granted) {
            if (!prompt || self->generation_ != ticket) return;
            if (self->microphoneDenied() == MicrophoneChoice::continueWithoutMicrophone)
                self->storePreference([](RecordingPreferences& p) { p.microphone = false; });
            return;
        }
        // A late answer acts only while the user still prepares: once the record action or the
        // capture start runs, they decide about the microphone themselves.
        if (self->generation_ != ticket || self->state_ != State::preparing || self->starting_) return;
        self->storePreference([](RecordingPreferences& p) { p.microphone = true; });
        self->resizePreparationToolbar();
        whenStarted(self->services_.background,
                    self->microphone_->start(self->model_->preferences().microphoneDevice),
                    [weak](std::exception_ptr error) {
                        auto self = weak.lock();
                        if (self && error) self->notify(kMicrophoneFailed, exceptionText(error));
                    });
    };
    authorize(platform::MediaKind::audio, answered);
}

void RecordingController::startCameraPreview(bool prompt) {
    const int64_t ticket = generation_;
    std::weak_ptr<RecordingController> weak = weak_from_this();
    auto answered = [weak, ticket, prompt](bool granted) {
        auto self = weak.lock();
        if (!self) return;
        if (!granted) {
            if (prompt && self->generation_ == ticket) self->cameraDenied();
            return;
        }
        if (self->generation_ != ticket || self->state_ != State::preparing || self->starting_) return;
        self->storePreference([](RecordingPreferences& p) { p.camera = true; });
        std::shared_ptr<CameraSource> source = self->camera_;
        if (!source)
            source =
                self->services_.makeCamera ? self->services_.makeCamera() : std::make_shared<CameraSource>();
        whenStarted(self->services_.background, source->start(self->model_->preferences().cameraDevice),
                    [weak, ticket, source](std::exception_ptr error) {
                        auto self = weak.lock();
                        if (!self) {
                            source->stop();
                            return;
                        }
                        if (error) {
                            self->notify(kCameraFailed, exceptionText(error));
                            return;
                        }
                        if (self->generation_ == ticket && self->state_ == State::preparing) {
                            self->camera_ = source;
                            self->showCameraPreview();
                        } else {
                            source->stop();
                            if (self->camera_ == source) self->camera_.reset();
                        }
                    });
    };
    authorize(platform::MediaKind::video, answered);
}

void RecordingController::showCameraPreview() {
    if (!target_ || !camera_) return;
    const RecordingPreferences& p = model_->preferences();
    cameraPreview().show(camera_, target_->area, p.cameraShape, p.cameraSize, p.cameraMirror);
}

void RecordingController::stopCamera() {
    if (cameraPreview_) cameraPreview_->close();
    if (camera_) {
        camera_->stop();
        camera_.reset();
    }
    if (effects_) effects_->setCameraRect(std::nullopt);
}

void RecordingController::startLevelTimer() {
    std::weak_ptr<RecordingController> weak = weak_from_this();
    levelTimer_ = services_.scheduler->scheduleRepeating(kLevelInterval, [weak] {
        auto self = weak.lock();
        if (!self || self->state_ != State::preparing) return;
        const float level = self->microphone_->currentLevel();
        if (std::fabs(level - self->model_->micLevel()) > 0.01f) self->model_->publishMicLevel(level);
    });
}

RecordingController::MicrophoneChoice RecordingController::microphoneDenied() {
    Alert alert{RecordingAlertTexts::kMicrophoneTitle, RecordingAlertTexts::kMicrophoneText, {}};
    const bool settings = hasSettings(platform::SettingsPane::microphone);
    if (settings) alert.buttons.push_back(RecordingAlertTexts::kSoundSettings);
    alert.buttons.push_back(kWithoutMicrophone);
    alert.buttons.push_back(kCancel);
    const size_t chosen = services_.alerts->runModal(alert);
    const std::string& button = chosen < alert.buttons.size() ? alert.buttons[chosen] : alert.buttons.back();
    if (button == RecordingAlertTexts::kSoundSettings) {
        openPrivacy(platform::SettingsPane::microphone);
        return MicrophoneChoice::openSystemSettings;
    }
    if (button == kWithoutMicrophone) return MicrophoneChoice::continueWithoutMicrophone;
    return MicrophoneChoice::cancelled;
}

void RecordingController::cameraDenied() {
    // No desktop has a page that grants camera access, so the alert only explains.
    const Alert alert{RecordingAlertTexts::kCameraTitle, RecordingAlertTexts::kCameraText, {kCancel}};
    services_.alerts->runModal(alert);
}

}  // namespace capture::app
