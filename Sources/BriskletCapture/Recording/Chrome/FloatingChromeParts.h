#pragma once
// The floating pieces of the recording chrome behind the recording controller's panel
// interfaces (RecordingChromeParts.h): any content in FloatingControls (so the preparation
// toolbar and the recording bar remember where the user dragged them), the recording bar over the
// controller's model, and the camera bubble painted from the camera source.
//
//   chrome.bar = [model] { return recordingBarPart(model); };
//   chrome.cameraPreview = [scheduler] { return cameraBubblePart(scheduler); };
//
// Thread: main.

#include <memory>
#include <string>

#include "BriskletCapture/Recording/Chrome/FloatingControls.h"
#include "BriskletCapture/Recording/Chrome/RecordingChromeParts.h"
#include "CaptureCore/Shared/Concurrency.h"

namespace capture {
class UserDefaults;
}

namespace capture::app {

class PreparationModel;
class RecordingBarModel;

// FloatingControls as a FloatingPanelPart; `content` is taken over.
class FloatingControlsPart : public FloatingPanelPart {
public:
    FloatingControlsPart(QWidget* content, std::string defaultsKey, bool takesKey,
                         UserDefaults* defaults = nullptr,
                         std::shared_ptr<const RecordingScreens> screens = nullptr);
    FloatingControls& controls() { return controls_; }

    void place(const Rect& near) override;
    void orderFront(bool makeKey) override;
    void orderOut() override;
    bool isVisible() const override;
    void setKeyHandler(RecordingKeyHandler handler) override;
    std::optional<uint32_t> windowNumber() const override;

private:
    FloatingControls controls_;
};

// The recording bar over `model`, remembered under "recording.barOrigin"; never takes the keyboard.
std::unique_ptr<FloatingPanelPart> recordingBarPart(std::shared_ptr<RecordingBarModel> model,
                                                    UserDefaults* defaults = nullptr);
// The preparation toolbar over `model`, remembered under "recording.toolbarOrigin"; takes the
// keyboard.
std::unique_ptr<FloatingPanelPart> preparationToolbarPart(std::shared_ptr<PreparationModel> model,
                                                          UserDefaults* defaults = nullptr);
// The camera bubble; `scheduler` paces its pictures.
std::unique_ptr<CameraBubblePart> cameraBubblePart(std::shared_ptr<Scheduler> scheduler = nullptr,
                                                   std::shared_ptr<const RecordingScreens> screens = nullptr);

}  // namespace capture::app
