#pragma once
// Timers of the application on the Qt main thread. A timer may be scheduled or cancelled from any
// thread; its work always runs on the main thread and never after cancel() returned there.

#include <QObject>
#include <memory>

#include "CaptureCore/Shared/Concurrency.h"

namespace capture::platform {

class QtScheduler : public Scheduler {
public:
    // Create on the main thread, after the application object.
    QtScheduler();
    ~QtScheduler() override;

    std::shared_ptr<TimerHandle> schedule(double seconds, std::function<void()> work) override;
    std::shared_ptr<TimerHandle> scheduleRepeating(double interval, std::function<void()> work) override;

private:
    std::shared_ptr<TimerHandle> start(double seconds, bool repeating, std::function<void()> work);
    QObject* context_;
};

}  // namespace capture::platform
