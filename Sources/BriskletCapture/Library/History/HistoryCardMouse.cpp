#include "BriskletCapture/Library/History/HistoryCardMouse.h"

#include <algorithm>

namespace capture::app {

void HistoryCardMouse::press(Point at, int clickCount, bool command, bool shift) {
    down_ = at;
    plainClickOnMouseUp_ = false;
    if (clickCount >= 2) {
        // No drag starts from a double click.
        down_.reset();
        onDoubleClick();
    } else if (command) {
        onClick(HistorySelection::Modifier::command);
    } else if (shift) {
        onClick(HistorySelection::Modifier::shift);
    } else if (isSelected()) {
        plainClickOnMouseUp_ = true;
    } else {
        onClick(HistorySelection::Modifier::none);
    }
}

std::vector<MediaItem> HistoryCardMouse::drag(Point at) {
    if (!down_) return {};
    const double dx = at.x - down_->x, dy = at.y - down_->y;
    if (dx * dx + dy * dy <= kDragThresholdSquared) return {};
    down_.reset();
    plainClickOnMouseUp_ = false;
    return dragFiles();
}

void HistoryCardMouse::release() {
    if (plainClickOnMouseUp_) onClick(HistorySelection::Modifier::none);
    plainClickOnMouseUp_ = false;
    down_.reset();
}

void HistoryCardMouse::contextMenu() {
    if (!isSelected()) onClick(HistorySelection::Modifier::none);
}

double HistoryCardMouse::fanOffset(size_t index) {
    return static_cast<double>(std::min<size_t>(index, 4)) * 6;
}

}  // namespace capture::app
