#include "Platform/Qt/QtScheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <mutex>

namespace capture::platform {

namespace {

struct TimerState {
    std::atomic<bool> cancelled{false};
    QPointer<QTimer> timer;  // touched on the main thread only
};

class QtTimerHandle : public TimerHandle {
public:
    QtTimerHandle(std::shared_ptr<TimerState> state, QObject* context)
        : state_(std::move(state)), context_(context) {}

    void cancel() override {
        state_->cancelled = true;
        if (!context_) return;
        QMetaObject::invokeMethod(
            context_,
            [state = state_] {
                if (state->timer) state->timer->deleteLater();
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<TimerState> state_;
    QPointer<QObject> context_;
};

int milliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return static_cast<int>(std::min(seconds * 1000.0, 2147483647.0));
}

}  // namespace

QtScheduler::QtScheduler() : context_(new QObject()) {
    if (auto* app = QCoreApplication::instance()) context_->moveToThread(app->thread());
}

QtScheduler::~QtScheduler() {
    context_->deleteLater();
}

std::shared_ptr<TimerHandle> QtScheduler::schedule(double seconds, std::function<void()> work) {
    return start(seconds, false, std::move(work));
}

std::shared_ptr<TimerHandle> QtScheduler::scheduleRepeating(double interval, std::function<void()> work) {
    return start(interval, true, std::move(work));
}

std::shared_ptr<TimerHandle> QtScheduler::start(double seconds, bool repeating, std::function<void()> work) {
    auto state = std::make_shared<TimerState>();
    QObject* context = context_;
    const int ms = milliseconds(seconds);
    QMetaObject::invokeMethod(
        context,
        [state, context, ms, repeating, work = std::move(work)] {
            if (state->cancelled) return;
            auto* timer = new QTimer(context);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setSingleShot(!repeating);
            timer->setInterval(ms);
            state->timer = timer;
            QObject::connect(timer, &QTimer::timeout, timer, [state, timer, repeating, work] {
                if (state->cancelled) {
                    timer->deleteLater();
                    return;
                }
                if (!repeating) timer->deleteLater();
                work();
            });
            timer->start();
        },
        Qt::QueuedConnection);
    return std::make_shared<QtTimerHandle>(state, context);
}

}  // namespace capture::platform
