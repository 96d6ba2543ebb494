#pragma once
// What a pinned picture shows: its zoom (view points per image point), its pan (the image centre's
// offset from the view centre, y up) and where the view's controls stand. Qt-free, so every rule of
// zooming, panning and fitting is tested without a window; the pin view turns events into these
// calls and paints the result.
//
//   PinViewState state(image.pointSize());
//   state.fit(window.size());                       // before the window is shown
//   if (state.scroll(dx, dy, ctrlHeld, bounds)) zoomChanged();
//   painter.drawImage(state.imageRect(bounds), …);  // top-left view coordinates
//
// Thread: main (a plain value; no locking).

#include <string>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"

namespace capture {

class PinViewState {
public:
    static constexpr double minimumZoom = 0.4;
    static constexpr double maximumZoom = 8;
    // From this zoom on the pixels are drawn as blocks (nearest neighbour), so a magnified
    // screenshot stays sharp instead of blurring.
    static constexpr double nearestNeighbourFrom = 3;
    // Narrower views leave out the copy and edit buttons, which would cover the handle.
    static constexpr double bottomControlsFrom = 150;
    // How far outside the handle a press still starts the file drag.
    static constexpr double handleSlop = 4;

    explicit PinViewState(Size imagePoints) : image_(imagePoints) {}

    Size image() const { return image_; }
    double zoom() const { return zoom_; }
    Point pan() const { return pan_; }
    // While locked, the gestures (magnify, scroll) change nothing.
    bool locked = false;

    // Sets the zoom (clamped) and centres the image again.
    void setZoom(double zoom);
    // The zoom times `factor`, clamped; the pan is reset.
    void zoomBy(double factor);
    // A trackpad pinch: the zoom × (1 + magnification). False (nothing changed) while locked.
    bool magnify(double magnification);
    // A scroll: with the zoom modifier, × 1.1 up and × 0.9 otherwise (a zero delta too); without
    // it, a pan limited so the image never leaves an edge of `bounds` uncovered that it could
    // cover. Answers true when the zoom changed (the caller then tells the window). Nothing while
    // locked.
    bool scroll(double dx, double dy, bool zoomModifier, Size bounds);
    // The zoom that shows the whole image in `view`, never above 1; the pan is kept.
    void fit(Size view);
    // The zoom that fills `bounds` on the tighter side (may enlarge), after the window's size
    // changed; the pan is reset. Nothing for a view or image without area.
    void sync(Size bounds);

    // The zoom as the label reads it: "100%", "138%" (halves away from zero).
    std::string label() const { return percent(zoom_); }
    bool nearestNeighbour() const { return zoom_ >= nearestNeighbourFrom; }
    // Where the image is drawn in a view of `bounds`, top-left view coordinates.
    Rect imageRect(Size bounds) const;

    // The controls' frames in top-left view coordinates.
    struct Controls {
        Rect close, zoomLabel, lock, copy, edit, handle;
        bool showsCopyAndEdit = true;
    };
    static Controls layout(Size bounds);
    // True when a press at `p` (top-left view coordinates) starts the file drag.
    static bool onHandle(Point p, Size bounds);

    // The zoom menu's values: the presets, plus `current` in order when it is 0.001 or more away
    // from every one of them.
    static std::vector<double> zoomChoices(double current);
    static bool sameZoom(double a, double b);
    static std::string percent(double value);
    static double clamp(double zoom);

private:
    Size image_;
    double zoom_ = 1;
    Point pan_;
};

}  // namespace capture
