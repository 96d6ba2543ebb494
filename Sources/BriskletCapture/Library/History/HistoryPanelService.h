#pragma once
// What the application shell needs of the capture history panel.

#include <functional>

#include "CaptureCore/Shared/MediaItem.h"

namespace capture::app {

class HistoryPanelService {
public:
    virtual ~HistoryPanelService() = default;

    // Opens the panel on the screen under the pointer, taking focus when asked.
    virtual void show(bool focus) = 0;
    // Shows the panel with focus when it is hidden, else hides it.
    virtual void toggle() = 0;

    // Set by the delegate: the user restores an item's card from the panel.
    std::function<void(const MediaItem&)> restoreCard = [](const MediaItem&) {};
};

}  // namespace capture::app
