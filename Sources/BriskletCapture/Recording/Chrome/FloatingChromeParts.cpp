#include "BriskletCapture/Recording/Chrome/FloatingChromeParts.h"

#include "BriskletCapture/Recording/Chrome/CameraPreview.h"
#include "BriskletCapture/Recording/Chrome/PreparationToolbar.h"
#include "BriskletCapture/Recording/Chrome/RecordingBar.h"
#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"
#include "BriskletCapture/Recording/PreparationModel.h"

namespace capture::app {

namespace {

std::optional<uint32_t> number(const RecordingPanel* panel) {
    if (!panel) return std::nullopt;
    const int64_t n = panel->windowNumber();
    if (n <= 0 || n > int64_t(UINT32_MAX)) return std::nullopt;
    return uint32_t(n);
}

// The bar's view keeps its model alive as long as the bar lives.
class ModelHolder : public QObject {
public:
    template <class Model>
    ModelHolder(std::shared_ptr<Model> model, QObject* parent) : QObject(parent), model_(std::move(model)) {}

private:
    std::shared_ptr<void> model_;
};

class CameraBubble final : public CameraBubblePart {
public:
    CameraBubble(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<const RecordingScreens> screens)
        : preview_(std::move(scheduler), std::move(screens)) {}
    void show(std::shared_ptr<CameraSource> camera, const Rect& area, CameraShape shape, CameraSize size,
              bool mirror) override {
        preview_.show(camera, area, shape, size, mirror);
    }
    void update(const Rect& area) override { preview_.update(area); }
    void close() override { preview_.close(); }
    bool hasPanel() const override { return preview_.panel() != nullptr; }
    Rect frame() const override { return preview_.frame; }
    void setOnMove(std::function<void(const Rect&)> handler) override {
        preview_.onMove = std::move(handler);
    }
    std::optional<uint32_t> windowNumber() const override { return number(preview_.panel()); }

private:
    CameraPreview preview_;
};

}  // namespace

FloatingControlsPart::FloatingControlsPart(QWidget* content, std::string defaultsKey, bool takesKey,
                                           UserDefaults* defaults,
                                           std::shared_ptr<const RecordingScreens> screens)
    : controls_(content, std::move(defaultsKey), takesKey, defaults, std::move(screens)) {}

void FloatingControlsPart::place(const Rect& near) {
    controls_.place(near);
}

void FloatingControlsPart::orderFront(bool makeKey) {
    RecordingPanel* panel = controls_.panel();
    if (!panel) return;
    panel->orderFront();
    if (makeKey) panel->makeKey();
}

void FloatingControlsPart::orderOut() {
    if (RecordingPanel* panel = controls_.panel()) panel->orderOut();
}

bool FloatingControlsPart::isVisible() const {
    const RecordingPanel* panel = controls_.panel();
    return panel && panel->isVisible();
}

void FloatingControlsPart::setKeyHandler(RecordingKeyHandler handler) {
    if (RecordingPanel* panel = controls_.panel()) panel->keyHandler = std::move(handler);
}

std::optional<uint32_t> FloatingControlsPart::windowNumber() const {
    return number(controls_.panel());
}

std::unique_ptr<FloatingPanelPart> recordingBarPart(std::shared_ptr<RecordingBarModel> model,
                                                    UserDefaults* defaults) {
    auto* bar = new RecordingBar(model.get());
    new ModelHolder(model, bar);
    return std::make_unique<FloatingControlsPart>(bar, FloatingControls::barKey, false, defaults);
}

std::unique_ptr<FloatingPanelPart> preparationToolbarPart(std::shared_ptr<PreparationModel> model,
                                                          UserDefaults* defaults) {
    auto* toolbar = new PreparationToolbar(*model, &CaptureDeviceList::shared());
    new ModelHolder(model, toolbar);
    return std::make_unique<FloatingControlsPart>(toolbar, FloatingControls::toolbarKey, true, defaults);
}

std::unique_ptr<CameraBubblePart> cameraBubblePart(std::shared_ptr<Scheduler> scheduler,
                                                   std::shared_ptr<const RecordingScreens> screens) {
    return std::make_unique<CameraBubble>(std::move(scheduler), std::move(screens));
}

}  // namespace capture::app
