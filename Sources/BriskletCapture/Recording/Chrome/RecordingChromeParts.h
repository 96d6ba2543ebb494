#pragma once
// What the recording controller asks of the panels it puts on the screen: the area overlay over
// every screen, the countdown, the two floating panels (preparation toolbar, recording bar) and
// the camera bubble. The controller holds only these interfaces, so its whole road from a record
// command to a running stream runs in tests with fakes; the application hands it adapters over
// the real panels.
//
// Rectangles are global points (origin bottom-left of the primary display, y up). Thread: main.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Recording/Chrome/RecordingOverlayMode.h"
#include "CaptureCore/Recording/RecordingOverlayModels.h"
#include "CaptureCore/Shared/Geometry.h"
#include "Platform/Qt/KeyPress.h"

namespace capture::app {

class CameraSource;

// Sees a key press in one of the recording's panels first; true: handled and swallowed.
using RecordingKeyHandler = std::function<bool(const platform::KeyPress& key)>;

// The area overlay: dims the screens outside the area and lets the user drag, resize or draw it.
class AreaOverlay {
public:
    using Mode = RecordingOverlayMode;
    enum class Phase { preparing, recording };

    virtual ~AreaOverlay() = default;
    virtual Rect area() const = 0;
    virtual void setArea(const Rect& area) = 0;
    virtual void setMode(Mode mode) = 0;
    // Shown instead of the size (a window's title); none: the size.
    virtual void setLabel(std::optional<std::string> label) = 0;
    // Preparing panels take the mouse; recording panels let every event through. Applies to the
    // panels already shown, without making them again.
    virtual void setPhase(Phase phase) = 0;
    virtual void setDimOutside(bool on) = 0;
    virtual void setShowBorder(bool on) = 0;
    virtual void setKeyHandler(RecordingKeyHandler handler) = 0;
    // After every change the user makes; the flag is true for a gesture's last change.
    virtual void setOnAreaChange(std::function<void(const Rect& area, bool final)> handler) = 0;
    // One panel per current screen (panels still open are closed first).
    virtual void show() = 0;
    virtual void close() = 0;
    virtual void refresh() = 0;
    // The window-system ids of the panels, for leaving them out of the movie.
    virtual std::vector<uint32_t> windowNumbers() const = 0;
};

// The countdown before capture.
class RecordingCountdownPart {
public:
    virtual ~RecordingCountdownPart() = default;
    // Cancels a running countdown first. `completion` runs at most once: true when it ran out
    // (at once, before this returns, for fewer than 1 second), false when the user pressed Esc;
    // never after cancel().
    virtual void run(int seconds, const Rect& area, std::function<void(bool reachedZero)> completion) = 0;
    virtual void cancel() = 0;
    virtual bool hasPanel() const = 0;
    virtual std::optional<uint32_t> windowNumber() const = 0;
};

// A floating panel of controls that remembers where the user dragged it.
class FloatingPanelPart {
public:
    virtual ~FloatingPanelPart() = default;
    // Sizes the panel to its content and moves it next to the area (or to the remembered place).
    virtual void place(const Rect& near) = 0;
    // Brings it to the front without activating the application; `makeKey`: takes the keyboard.
    virtual void orderFront(bool makeKey) = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    virtual void setKeyHandler(RecordingKeyHandler handler) = 0;
    virtual std::optional<uint32_t> windowNumber() const = 0;
};

// The camera bubble.
class CameraBubblePart {
public:
    virtual ~CameraBubblePart() = default;
    // Shows or updates the bubble for the area, keeping its relative place while shown; reports
    // the frame through the move handler.
    virtual void show(std::shared_ptr<CameraSource> camera, const Rect& area, CameraShape shape,
                      CameraSize size, bool mirror) = 0;
    // Carries a shown bubble along with a new, non-empty area.
    virtual void update(const Rect& area) = 0;
    // Takes the bubble off the screen; the next show starts at the default place.
    virtual void close() = 0;
    virtual bool hasPanel() const = 0;
    virtual Rect frame() const = 0;
    virtual void setOnMove(std::function<void(const Rect& frame)> handler) = 0;
    virtual std::optional<uint32_t> windowNumber() const = 0;
};

}  // namespace capture::app
