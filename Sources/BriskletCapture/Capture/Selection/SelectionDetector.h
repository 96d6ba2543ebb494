#pragma once
// How a selection session learns which window, and which element inside it, lies under the
// pointer. The session asks windowUnder() when drawing, on a press and for Return in window mode,
// and runs queryElement() after every pointer move; the detection reads what it needs of the
// session through SelectionDetectionContext and hands an element back through it, now or later.
//
// ListSelectionDetector is the plain detection: the session's own window list, front to back,
// with half-open edges; it never reports an element.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BriskletCapture/Capture/ScreenSource.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

// The session as a detection sees it. Main thread only.
class SelectionDetectionContext {
public:
    virtual ~SelectionDetectionContext() = default;
    // Candidate windows, frontmost first.
    virtual const std::vector<ScreenSource::Window>& candidateWindows() const = 0;
    virtual const CapturePreferences& selectionPreferences() const = 0;
    // Window mode: a click takes the window under the pointer.
    virtual bool selectingWindow() const = 0;
    // No press, drag or adjustable selection is under way.
    virtual bool isIdle() const = 0;
    virtual Point pointerLocation() const = 0;
    // Height of the primary display's frame: Accessibility positions are measured from its top.
    virtual double primaryDisplayHeight() const = 0;
    virtual std::optional<Rect> detectedElement() const = 0;
    // Stores the element (none clears it) and redraws; ignored once the session has finished.
    virtual void setDetectedElement(std::optional<Rect> element) = 0;
    // False once the session has finished: late answers are dropped.
    virtual bool isOpen() const = 0;
};

class SelectionDetector {
public:
    virtual ~SelectionDetector() = default;
    // The frontmost candidate window whose rectangle holds `point`, or none.
    virtual std::optional<ScreenSource::Window> windowUnder(Point point) = 0;
    // Called after the pointer moved: clears, keeps or (now or later) replaces the element.
    virtual void queryElement() = 0;
    // The session finished: drop pending work.
    virtual void cancel() = 0;
};

using SelectionDetectorFactory =
    std::function<std::unique_ptr<SelectionDetector>(SelectionDetectionContext&)>;

class ListSelectionDetector final : public SelectionDetector {
public:
    explicit ListSelectionDetector(SelectionDetectionContext& context) : context_(context) {}
    std::optional<ScreenSource::Window> windowUnder(Point point) override;
    void queryElement() override;
    void cancel() override {}

    static SelectionDetectorFactory factory();

private:
    SelectionDetectionContext& context_;
};

// Windows from the session's list and elements through the accessibility bus, looked up off the
// main thread after the pointer rests (see SelectionDetection).
SelectionDetectorFactory accessibilitySelectionDetector(std::shared_ptr<Scheduler> scheduler);

}  // namespace capture::app
