#include "BriskletCapture/Shell/IdleWarmUp.h"

namespace capture::app {

IdleWarmUp::IdleWarmUp(std::vector<Step> steps, std::function<bool()> busy,
                       std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Executor> background,
                       std::shared_ptr<Executor> main)
    : steps_(std::move(steps)),
      busy_(std::move(busy)),
      scheduler_(std::move(scheduler)),
      background_(std::move(background)),
      main_(std::move(main)) {}

IdleWarmUp::~IdleWarmUp() {
    *alive_ = false;
    if (timer_) timer_->cancel();
}

void IdleWarmUp::start(double delaySeconds) {
    if (started_ || finished()) return;
    started_ = true;
    schedule(delaySeconds);
}

void IdleWarmUp::schedule(double seconds) {
    if (timer_) timer_->cancel();
    timer_ = scheduler_->schedule(seconds, [this] { runNext(); });
}

void IdleWarmUp::runNext() {
    timer_.reset();
    if (finished()) return;
    if (busy_ && busy_()) {
        schedule(kBusyRetry);
        return;
    }
    Step& step = steps_[next_];
    if (!step.background) {
        step.work();
        ++next_;
        if (!finished()) schedule(kGap);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    background_->post([work = step.work, alive, main = main_, this] {
        work();
        main->post([alive, this] {
            const std::shared_ptr<bool> live = alive.lock();
            if (!live || !*live) return;
            ++next_;
            if (!finished()) schedule(kGap);
        });
    });
}

}  // namespace capture::app
