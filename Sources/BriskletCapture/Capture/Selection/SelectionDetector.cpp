#include "BriskletCapture/Capture/Selection/SelectionDetector.h"

#include "BriskletCapture/Capture/Selection/SelectionDetection.h"

namespace capture::app {

std::optional<ScreenSource::Window> ListSelectionDetector::windowUnder(Point point) {
    for (const ScreenSource::Window& window : context_.candidateWindows())
        if (window.rect.contains(point)) return window;
    return std::nullopt;
}

void ListSelectionDetector::queryElement() {
    if (context_.detectedElement()) context_.setDetectedElement(std::nullopt);
}

SelectionDetectorFactory ListSelectionDetector::factory() {
    return
        [](SelectionDetectionContext& context) { return std::make_unique<ListSelectionDetector>(context); };
}

namespace {

class AccessibilitySelectionDetector final : public SelectionDetector {
public:
    AccessibilitySelectionDetector(SelectionDetectionContext& context, std::shared_ptr<Scheduler> scheduler)
        : context_(context),
          detection_(SelectionDetection::standard(std::move(scheduler)), [this] { publish(); }) {}

    std::optional<ScreenSource::Window> windowUnder(Point point) override {
        return SelectionDetection::windowUnder(context_.candidateWindows(), point);
    }

    void queryElement() override {
        detection_.queryElement(SelectionDetection::Move{context_.pointerLocation(), context_.candidateWindows(),
                                                         context_.selectionPreferences(),
                                                         context_.selectingWindow(), context_.isIdle()});
        publish();  // a cleared element shows at once; a found one arrives later through update
    }

    void cancel() override { detection_.finish(); }

private:
    void publish() {
        if (!context_.isOpen()) return;
        if (context_.detectedElement() != detection_.element()) context_.setDetectedElement(detection_.element());
    }

    SelectionDetectionContext& context_;
    SelectionDetection detection_;
};

}  // namespace

SelectionDetectorFactory accessibilitySelectionDetector(std::shared_ptr<Scheduler> scheduler) {
    return [scheduler](SelectionDetectionContext& context) -> std::unique_ptr<SelectionDetector> {
        return std::make_unique<AccessibilitySelectionDetector>(context, scheduler);
    };
}

}  // namespace capture::app
