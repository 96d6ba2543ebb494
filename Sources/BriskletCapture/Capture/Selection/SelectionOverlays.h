#pragma once
// What a selection session needs of the screen: one overlay surface per display, borrowed from the
// overlay pool while the session is open. The application's implementation is
// QtSelectionOverlays; tests drive the session through a recording fake.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Capture/Selection/OverlayState.h"
#include "CaptureCore/Capture/CaptureSurface.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

class ScreenSelection;

class SelectionOverlays {
public:
    struct Screen {
        uint32_t displayId = 0;
        Rect frame;         // global points
        double scale = 1;   // pixels per point
        Rect visibleFrame;  // without the desktop's panels
    };

    virtual ~SelectionOverlays() = default;

    // True when the surfaces cannot be see-through (no compositing manager): they then paint the
    // frozen screen beneath their dimming, so the session freezes the displays before it opens.
    virtual bool needsBackdrop() const = 0;
    // Whether the surfaces can show displays frozen on the window system's side (`frozen` of open).
    virtual bool showsFrozenScreens() const { return false; }
    // Borrows the pool's panels and shows a surface for `owner` in each, painting the matching slice
    // of `backdrops` (or the matching display of `frozen`) beneath it when there is one. Screens in
    // the pool's order; empty when the pool has no panel. Every frozen display is let go by close().
    virtual std::vector<Screen> open(const std::weak_ptr<ScreenSelection>& owner,
                                     const std::vector<CaptureSlice>& backdrops,
                                     const std::vector<ScreenSource::FrozenDisplay>& frozen = {}) = 0;
    // Makes the panel the one that takes the keys; returns its native window for the keyboard grab.
    virtual uint64_t makeKey(size_t index) = 0;
    virtual void render(size_t index, const OverlayState& state) = 0;
    // Whether the window system shows the panel.
    virtual bool isOnScreen(size_t index) = 0;
    virtual void orderFront(size_t index) = 0;
    // Puts a fresh panel with a new surface in place of the one at `index`; false when the pool
    // could not make one (the old panel then stays).
    virtual bool replace(size_t index) = 0;
    virtual void setCursor(SelectionCursor cursor) = 0;
    // Orders every panel out and hands the panels back to the pool.
    virtual void close() = 0;
};

}  // namespace capture::app
