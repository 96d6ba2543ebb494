#pragma once
// The mouse on a history card's thumbnail, as a state machine: selection on press (Control adds
// or removes, Shift extends; Control wins), a plain press on a card that is already selected
// held back until release so a multiple selection can be dragged as a whole, double click to
// open, a drag past 4 points that carries the selected present files out, and the context menu,
// which first selects an unselected card. The card widget feeds it Qt's events.
//
// Pure; thread: main (it calls its callbacks synchronously).
//
//   mouse.press({10, 10}, 1, false, false);
//   auto files = mouse.drag({20, 10});   // non-empty: start the drag with these

#include <functional>
#include <optional>
#include <vector>

#include "CaptureCore/History/HistorySelection.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/MediaItem.h"

namespace capture::app {

class HistoryCardMouse {
public:
    // A drag starts once the pointer is more than this far (squared, points) from the press.
    static constexpr double kDragThresholdSquared = 16;

    std::function<void(HistorySelection::Modifier)> onClick = [](HistorySelection::Modifier) {};
    std::function<void()> onDoubleClick = [] {};
    std::function<bool()> isSelected = [] { return false; };
    std::function<std::vector<MediaItem>()> dragFiles = [] { return std::vector<MediaItem>{}; };

    void press(Point at, int clickCount, bool command, bool shift);
    // The items to drag when this move starts a drag; empty otherwise.
    std::vector<MediaItem> drag(Point at);
    void release();
    // Before the context menu shows.
    void contextMenu();

    bool pressed() const { return down_.has_value(); }
    bool plainClickOnRelease() const { return plainClickOnMouseUp_; }

    // How far the i-th dragged picture is moved right and down: 6 points a step, up to the fifth.
    static double fanOffset(size_t index);

private:
    std::optional<Point> down_;
    bool plainClickOnMouseUp_ = false;
};

}  // namespace capture::app
