#include "BriskletCapture/Capture/CountdownState.h"

namespace capture::app {

CountdownState::CountdownState(int total, QObject* parent)
    : QObject(parent), remaining_(total), total_(total) {}

void CountdownState::setRemaining(int remaining) {
    if (remaining == remaining_) return;
    remaining_ = remaining;
    emit remainingChanged(remaining);
}

double CountdownState::progress() const {
    return total_ < 1 ? 0.0 : double(remaining_) / double(total_);
}

}  // namespace capture::app
