#pragma once
// The overlay that shows the area of a recording: one panel over each screen. While the recording
// is prepared it dims everything outside the area, draws the area's border, its size (or the
// window's title) and, for a free region, eight handles; the user drags the area, resizes it by a
// handle or draws a new one, and every change goes to `onAreaChange`. While recording it lets
// every pointer event through and only dims outside the area and strokes a red border just outside
// it, as `dimOutside` and `showBorder` say.
//
// Without a compositing manager nothing can be see-through: there is no dimming, and each panel is
// shaped to the pixels it draws (border, handles and label while preparing; the border alone
// while recording), so no overlay pixel ever covers the recorded area. The panels are made again
// when a manager starts or stops while they are shown.
//
// Usage (the recording controller owns it):
//   RecordingOverlay overlay(area, RecordingOverlay::Mode::window, title);
//   overlay.onAreaChange = [](Rect r, bool final) { … };
//   overlay.show();
//   … overlay.phase = RecordingOverlay::Phase::recording; overlay.refresh();
//   overlay.close();
//
// Thread: main.

#include <QImage>
#include <QRegion>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Recording/Chrome/RecordingOverlayMode.h"
#include "BriskletCapture/Recording/Chrome/RecordingPanel.h"
#include "CaptureCore/Shared/Geometry.h"

class QObject;

namespace capture::platform {
class PointerCatcher;
}

namespace capture::app {

class RecordingOverlayView;

class RecordingOverlay {
public:
    // The preparation toolbar's mode picker shares the type.
    using Mode = RecordingOverlayMode;
    enum class Phase { preparing, recording };

    static constexpr double preparingDim = 0.32;
    static constexpr double recordingDim = 0.4;
    static constexpr double handleTolerance = 10;
    static constexpr double minimumSide = 50;

    RecordingOverlay(const Rect& area, Mode mode, std::optional<std::string> label,
                     std::shared_ptr<const RecordingScreens> screens = nullptr);
    ~RecordingOverlay();
    RecordingOverlay(const RecordingOverlay&) = delete;
    RecordingOverlay& operator=(const RecordingOverlay&) = delete;

    // The owner changes these directly, then calls refresh() (or setPhase for the phase).
    Rect area;
    Mode mode;
    std::optional<std::string> label;  // UTF-8; shown instead of the size
    Phase phase = Phase::preparing;
    bool dimOutside = true;
    bool showBorder = true;
    // After every change the user makes; true for the last change of a gesture.
    std::function<void(const Rect&, bool final)> onAreaChange;

    // Copied into every panel, now and when panels are made.
    void setKeyHandler(RecordingPanel::KeyHandler handler);
    const RecordingPanel::KeyHandler& keyHandler() const { return keyHandler_; }

    // Closes any panels still open and makes one per screen, in the system's order.
    void show();
    // Orders every panel out and forgets them.
    void close();
    // Redraws every panel and brings their pointer handling and shape in line with the fields.
    void refresh();
    // Sets `phase` and refreshes.
    void setPhase(Phase phase);

    const std::vector<RecordingPanel*>& panels() const { return panels_; }
    // The panels' window numbers, in order.
    std::vector<int64_t> windowNumbers() const;

    // The union of the screens' frames, read afresh.
    Rect bounds() const;
    // The label as drawn: `label`, else "1280 × 720".
    QString labelText() const;
    // The overlay over panel `index` drawn into an image of its size (logical pixels) over a
    // transparent background, as that panel shows it.
    QImage renderPanel(size_t index) const;
    // The part of panel `index` that the window system shows when panels cannot be translucent
    // (panel coordinates); the whole panel when they can.
    QRegion visibleRegion(size_t index) const;

private:
    friend class RecordingOverlayView;
    void userChanged(const Rect& rect, bool final);
    void rebuildForCompositor();
    void refreshCatcher(size_t index);

    std::shared_ptr<const RecordingScreens> screens_;
    RecordingPanel::KeyHandler keyHandler_;
    std::vector<RecordingPanel*> panels_;
    std::vector<RecordingOverlayView*> views_;
    // Without a compositing manager: what takes the pointer beside each shaped panel.
    std::vector<std::unique_ptr<platform::PointerCatcher>> catchers_;
    QObject* context_ = nullptr;  // receives the compositing manager's changes
};

}  // namespace capture::app
