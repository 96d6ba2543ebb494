#include "BriskletCapture/Shared/QtScheduler.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace capture::app {

namespace {

class QtTimerHandle : public TimerHandle {
public:
    explicit QtTimerHandle(QTimer* timer) : timer_(timer) {}
    ~QtTimerHandle() override = default;
    void cancel() override {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_.clear();
        }
    }

private:
    QPointer<QTimer> timer_;
};

std::shared_ptr<TimerHandle> start(double seconds, bool repeating, std::function<void()> work) {
    auto* timer = new QTimer;
    timer->setSingleShot(!repeating);
    // Animation frames and the notice's life are short: coarse timers would make them visibly late.
    timer->setTimerType(Qt::PreciseTimer);
    const double ms = std::max(0.0, seconds * 1000.0);
    timer->setInterval(static_cast<int>(std::min(ms, 2.0e9)));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, repeating, work = std::move(work)] {
        if (!repeating) timer->deleteLater();
        work();
    });
    timer->start();
    return std::make_shared<QtTimerHandle>(timer);
}

}  // namespace

std::shared_ptr<TimerHandle> QtScheduler::schedule(double seconds, std::function<void()> work) {
    return start(seconds, false, std::move(work));
}

std::shared_ptr<TimerHandle> QtScheduler::scheduleRepeating(double interval, std::function<void()> work) {
    return start(std::max(interval, 0.001), true, std::move(work));
}

UiTiming& UiTiming::shared() {
    static UiTiming timing{SystemClock::shared(), std::make_shared<QtScheduler>()};
    return timing;
}

}  // namespace capture::app
