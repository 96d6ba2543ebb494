#pragma once
// The application's real scheduler: timers of the Qt event loop on the main thread. Tests use
// ManualScheduler instead; everything that waits takes a Scheduler so both fit.

#include <memory>

#include "CaptureCore/Shared/Concurrency.h"

namespace capture::app {

// Use from the main thread only; work runs there. Cancelling a handle after the scheduler is
// gone is safe.
class QtScheduler : public Scheduler {
public:
    std::shared_ptr<TimerHandle> schedule(double seconds, std::function<void()> work) override;
    std::shared_ptr<TimerHandle> scheduleRepeating(double interval, std::function<void()> work) override;
};

// The clock and scheduler that views use for their animations and delays unless they are given
// others. Tests replace both with manual ones to step through animations.
struct UiTiming {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;

    // Starts as the system clock with a QtScheduler.
    static UiTiming& shared();
};

}  // namespace capture::app
