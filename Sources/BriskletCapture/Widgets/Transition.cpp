#include "BriskletCapture/Widgets/Transition.h"

#include <algorithm>
#include <cmath>

namespace capture::app {

double easeOut(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // x(s) = 3(1-s)s²·0.58 + s³ … with P1 = (0, 0) and P2 = (0.58, 1); solve x(s) = t, answer y(s).
    const double x1 = 0.0, x2 = 0.58, y1 = 0.0, y2 = 1.0;
    auto bezier = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bezier(s, x1, x2) < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(s, y1, y2);
}

double animationProgress(int64_t elapsedNanos, double seconds) {
    if (seconds <= 0) return 1;
    const double elapsed = static_cast<double>(elapsedNanos) / 1e9;
    if (elapsed >= seconds - 0.0005) return 1;
    return std::clamp(elapsed / seconds, 0.0, 1.0);
}

double Transition::progress(int64_t nowNanos) const {
    return animationProgress(nowNanos - start_, duration_);
}

void Transition::setTarget(double target, int64_t nowNanos) {
    if (target == to_) return;
    from_ = value(nowNanos);
    to_ = target;
    start_ = nowNanos;
}

void Transition::reset(double v) {
    from_ = to_ = v;
    start_ = 0;
}

double Transition::value(int64_t nowNanos) const {
    if (from_ == to_) return to_;
    return from_ + (to_ - from_) * easeOut(progress(nowNanos));
}

bool Transition::isRunning(int64_t nowNanos) const {
    return from_ != to_ && progress(nowNanos) < 1;
}

FrameTicker::FrameTicker(std::shared_ptr<Scheduler> scheduler, std::function<bool()> running,
                         std::function<void()> frame)
    : scheduler_(std::move(scheduler)), running_(std::move(running)), frame_(std::move(frame)) {}

FrameTicker::~FrameTicker() {
    stop();
}

void FrameTicker::kick(double endsIn) {
    if (endsIn > 0)
        endings_.push_back(scheduler_->schedule(endsIn, [this] {
            frame_();
            if (!running_()) stop();
        }));
    if (handle_) return;
    handle_ = scheduler_->scheduleRepeating(1.0 / 60.0, [this] { tick(); });
}

void FrameTicker::stop() {
    if (handle_) handle_->cancel();
    handle_.reset();
    for (auto& e : endings_) e->cancel();
    endings_.clear();
}

void FrameTicker::tick() {
    const bool more = running_();
    frame_();
    if (!more) stop();
}

}  // namespace capture::app
