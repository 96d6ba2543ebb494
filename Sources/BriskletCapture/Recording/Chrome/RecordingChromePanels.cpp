#include "BriskletCapture/Recording/Chrome/RecordingChromePanels.h"

#include <QPointer>

#include "BriskletCapture/Capture/Selection/OverlaySelectionPresenter.h"
#include "BriskletCapture/Recording/Chrome/FloatingChromeParts.h"
#include "BriskletCapture/Recording/Chrome/PreparationToolbar.h"
#include "BriskletCapture/Recording/Chrome/RecordingCountdown.h"
#include "BriskletCapture/Recording/Chrome/RecordingOverlay.h"
#include "BriskletCapture/Recording/Chrome/RecordingPanel.h"
#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"
#include "BriskletCapture/Recording/Devices/MicrophoneSource.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "CaptureCore/Capture/SelectionGeometry.h"
#include "CaptureCore/Recording/RecordingGeometry.h"

namespace capture::app {

namespace {

RecordingOverlay::Mode overlayMode(RecordingOverlayMode mode) {
    switch (mode) {
        case RecordingOverlayMode::window:
            return RecordingOverlay::Mode::window;
        case RecordingOverlayMode::display:
            return RecordingOverlay::Mode::display;
        case RecordingOverlayMode::region:
            break;
    }
    return RecordingOverlay::Mode::region;
}

class OverlayPart final : public AreaOverlay {
public:
    OverlayPart(const Rect& area, Mode mode, std::optional<std::string> label)
        : overlay_(area, overlayMode(mode), std::move(label)) {}
    Rect area() const override { return overlay_.area; }
    void setArea(const Rect& area) override { overlay_.area = area; }
    void setMode(Mode mode) override { overlay_.mode = overlayMode(mode); }
    void setLabel(std::optional<std::string> label) override { overlay_.label = std::move(label); }
    void setPhase(Phase phase) override {
        overlay_.setPhase(phase == Phase::recording ? RecordingOverlay::Phase::recording
                                                    : RecordingOverlay::Phase::preparing);
    }
    void setDimOutside(bool on) override { overlay_.dimOutside = on; }
    void setShowBorder(bool on) override { overlay_.showBorder = on; }
    void setKeyHandler(RecordingKeyHandler handler) override { overlay_.setKeyHandler(std::move(handler)); }
    void setOnAreaChange(std::function<void(const Rect&, bool)> handler) override {
        overlay_.onAreaChange = std::move(handler);
    }
    void show() override { overlay_.show(); }
    void close() override { overlay_.close(); }
    void refresh() override { overlay_.refresh(); }
    std::vector<uint32_t> windowNumbers() const override {
        std::vector<uint32_t> numbers;
        for (int64_t number : overlay_.windowNumbers())
            if (number > 0 && number <= int64_t(UINT32_MAX)) numbers.push_back(uint32_t(number));
        return numbers;
    }

private:
    RecordingOverlay overlay_;
};

class CountdownPart final : public RecordingCountdownPart {
public:
    explicit CountdownPart(std::shared_ptr<Scheduler> scheduler) : countdown_(std::move(scheduler)) {}
    void run(int seconds, const Rect& area, std::function<void(bool)> completion) override {
        countdown_.run(seconds, area, std::move(completion));
    }
    void cancel() override { countdown_.cancel(); }
    bool hasPanel() const override { return countdown_.panel() != nullptr; }
    std::optional<uint32_t> windowNumber() const override {
        if (!countdown_.panel()) return std::nullopt;
        return uint32_t(countdown_.panel()->windowNumber());
    }

private:
    RecordingCountdown countdown_;
};

}  // namespace

RecordingController::Chrome recordingChromePanels(std::shared_ptr<Scheduler> scheduler) {
    RecordingController::Chrome chrome;
    chrome.overlay = [](const Rect& area, RecordingOverlayMode mode, std::optional<std::string> label) {
        return std::unique_ptr<AreaOverlay>(std::make_unique<OverlayPart>(area, mode, std::move(label)));
    };
    chrome.countdown = [scheduler] {
        return std::unique_ptr<RecordingCountdownPart>(std::make_unique<CountdownPart>(scheduler));
    };
    chrome.toolbar = [](std::shared_ptr<PreparationModel> model) {
        return preparationToolbarPart(std::move(model));
    };
    chrome.bar = [](std::shared_ptr<RecordingBarModel> model) { return recordingBarPart(std::move(model)); };
    chrome.cameraPreview = [scheduler] { return cameraBubblePart(scheduler); };
    return chrome;
}

RecordingController::Services recordingStandardServices(AppBus& bus, CaptureService* capture,
                                                        std::shared_ptr<Executor> background,
                                                        std::shared_ptr<Scheduler> scheduler,
                                                        std::shared_ptr<AlertPresenter> alerts) {
    RecordingController::Services services;
    services.bus = &bus;
    services.capture = capture;
    services.selection = std::make_shared<OverlaySelectionPresenter>();
    services.scheduler = scheduler;
    services.background = std::move(background);
    services.alerts = std::move(alerts);
    services.settings = std::make_shared<platform::XdgDesktopSettings>();
    services.microphone = std::make_shared<MicrophoneSource>();
    services.chrome = recordingChromePanels(std::move(scheduler));
    return services;
}

}  // namespace capture::app
