#pragma once
// The clock and scheduler that views use for their animations and delays unless they are given
// others. Tests replace both with manual ones to step through animations.

#include <memory>

#include "CaptureCore/Shared/Concurrency.h"

namespace capture::app {

struct UiTiming {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;

    // Starts as the system clock with the Qt event loop's timers.
    static UiTiming& shared();
};

}  // namespace capture::app
