#pragma once
// Where the history panel goes and how big it is, and the sizes of its cards, from the visible
// frame of its screen (without panels and docks) in global points: origin at the bottom-left of
// the primary display, y up. The window code converts the answer to the window system's
// coordinates at its edge.
//
// Pure; thread: any.
//
//   Rect frame = HistoryPanelLayout::frame(visible, {.expanded = false, .stripCount = 3});

#include "CaptureCore/History/HistoryPreferences.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::HistoryPanelLayout {

// Halves away from zero, as every size of the panel rounds.
double round(double value);

// A card's thumbnail in the collapsed strip (150 × 94 at scale 1) and in the grid (168 × 105).
Size stripCard(double scale);
Size gridCard(double scale);
// The narrowest and widest column of the grid: the card width less 12 (never under 120) and
// the card width plus 20.
double minimumColumnWidth(double scale);
double maximumColumnWidth(double scale);

struct Input {
    bool expanded = false;
    int stripCount = 0;  // cards in the collapsed strip; counts as 1 when none
    double scale = 1;
    HistoryPreferences::PanelPosition position = HistoryPreferences::PanelPosition::top;
};

// The panel's frame, whole points, centred on the visible frame, 10 points in from its top or
// bottom edge.
Rect frame(const Rect& visible, const Input& input);

}  // namespace capture::HistoryPanelLayout
