#include "BriskletCapture/Capture/SelectionDetection.h"

namespace capture::app {

std::optional<ScreenSource::Window> ListSelectionDetection::windowUnder(Point point) {
    for (const ScreenSource::Window& window : context_.candidateWindows())
        if (window.rect.contains(point)) return window;
    return std::nullopt;
}

void ListSelectionDetection::queryElement() {
    if (context_.detectedElement()) context_.setDetectedElement(std::nullopt);
}

SelectionDetectionFactory ListSelectionDetection::factory() {
    return
        [](SelectionDetectionContext& context) { return std::make_unique<ListSelectionDetection>(context); };
}

}  // namespace capture::app
