#pragma once
// BriskletCapture/Recording/Chrome: the recording's panels: area overlay, toolbar, bar, countdown, camera.
// The real panels behind the recording controller's chrome interfaces: the area overlay, the
// countdown, the preparation toolbar and the recording bar in floating controls beside the area,
// and the camera bubble.
//
// Thread: main.

#include <memory>

#include "BriskletCapture/Recording/RecordingController.h"
#include "CaptureCore/Shared/Concurrency.h"

namespace capture::app {

// `scheduler`: the countdown's seconds.
RecordingController::Chrome recordingChromePanels(std::shared_ptr<Scheduler> scheduler);

// Everything the application's recording controller is made with: these panels, the overlay's
// window picker, the desktop's settings tools, the real microphone, camera, effects and stream.
RecordingController::Services recordingStandardServices(AppBus& bus, CaptureService* capture,
                                                        std::shared_ptr<Executor> background,
                                                        std::shared_ptr<Scheduler> scheduler,
                                                        std::shared_ptr<AlertPresenter> alerts);

}  // namespace capture::app
