#pragma once
// The selection session's overlays on the application's screens: the pool's panels, each filled
// with an OverlaySurface that paints the session's state and forwards its events.

#include <QCursor>
#include <QPointer>
#include <vector>

#include "BriskletCapture/Capture/Selection/OverlayPool.h"
#include "BriskletCapture/Capture/Selection/OverlaySurface.h"
#include "BriskletCapture/Capture/Selection/SelectionOverlays.h"

namespace capture::app {

class QtSelectionOverlays final : public SelectionOverlays {
public:
    explicit QtSelectionOverlays(OverlayPool& pool);
    ~QtSelectionOverlays() override;

    bool needsBackdrop() const override;
    bool showsFrozenScreens() const override;
    std::vector<Screen> open(const std::weak_ptr<ScreenSelection>& owner,
                             const std::vector<CaptureSlice>& backdrops,
                             const std::vector<ScreenSource::FrozenDisplay>& frozen = {}) override;
    uint64_t makeKey(size_t index) override;
    void render(size_t index, const OverlayState& state) override;
    bool isOnScreen(size_t index) override;
    void orderFront(size_t index) override;
    bool replace(size_t index) override;
    void setCursor(SelectionCursor cursor) override;
    void close() override;

    // For tests and benchmarks: the surfaces and panels in the screens' order.
    OverlaySurface* surface(size_t index) const;
    OverlayPanel* panel(size_t index) const;
    size_t count() const { return entries_.size(); }

    // The Qt cursor of each selection cursor (the camera is drawn: a white camera on a dark disc).
    static QCursor qtCursor(SelectionCursor cursor);

private:
    struct Entry {
        OverlayScreen screen;
        QPointer<OverlayPanel> panel;
        QPointer<OverlaySurface> surface;
    };
    void attach(Entry& entry);
    static Screen screenOf(const OverlayScreen& s);

    OverlayPool& pool_;
    std::weak_ptr<ScreenSelection> owner_;
    std::vector<CaptureSlice> backdrops_;
    std::vector<ScreenSource::FrozenDisplay> frozen_;
    std::vector<Entry> entries_;
    SelectionCursor cursor_ = SelectionCursor::crosshair;
};

}  // namespace capture::app
