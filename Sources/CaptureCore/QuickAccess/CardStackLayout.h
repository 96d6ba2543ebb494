#pragma once
// Where the stack of quick-access cards stands: the panel in the bottom corner of a screen's
// visible frame (points, origin bottom-left, y up) and each card in it, lowest card in slot 0.
// The cards keep 20 points from the visible frame's bottom and side; the panel reaches 16 points
// beyond the cards on every side, so it stands 4 points inside the frame.
//
//   CardStackLayout layout(prefs.cardScale, prefs.cardOnLeft);
//   Rect panel = layout.panelFrame(screen.visibleFrame, cards.size());

#include "CaptureCore/Shared/Geometry.h"

namespace capture {

struct CardStackLayout {
    static constexpr int maximum = 5;
    static constexpr double spacing = 10;
    static constexpr double padding = 16;
    static constexpr double screenMargin = 20;

    double scale = 1;
    bool onLeft = false;

    // Clamps the scale into 0.75 … 1.5; not a number gives 0.75.
    explicit CardStackLayout(double scale = 1, bool onLeft = false);

    Size cardSize() const;
    // For `cards` clamped into 1 … maximum.
    Size panelSize(int cards) const;
    Rect panelFrame(const Rect& visible, int maxCards) const;
    // In the panel's own coordinates, origin at its bottom left.
    Rect cardFrame(int slot) const;
    // 1 … maximum cards, also on a frame too small for one.
    int capacity(const Rect& visible) const;

    friend bool operator==(const CardStackLayout&, const CardStackLayout&) = default;
};

}  // namespace capture
