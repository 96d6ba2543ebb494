#pragma once
// A value from 0 to 1 that follows its target with an ease-out curve over a fixed duration,
// read against an injected clock. Views keep one per animated property (hover, press, fade) and
// redraw on frames from an injected scheduler, so tests step animations exactly.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CaptureCore/Shared/Concurrency.h"

namespace capture::app {

// The standard ease-out timing curve, cubic Bézier (0, 0), (0.58, 1); t and result in 0…1.
double easeOut(double t);
// How far an animation of `seconds` is after `elapsedNanos`, 0…1. The last half millisecond
// counts as the end, so a frame timed for the end finishes the animation however the clock rounds.
double animationProgress(int64_t elapsedNanos, double seconds);

class Transition {
public:
    explicit Transition(double seconds, double initial = 0)
        : duration_(seconds), from_(initial), to_(initial) {}

    // Starts towards `target` from wherever the value is now; a same target changes nothing.
    void setTarget(double target, int64_t nowNanos);
    // Jumps without animating.
    void reset(double value);
    double value(int64_t nowNanos) const;
    double target() const { return to_; }
    bool isRunning(int64_t nowNanos) const;
    double duration() const { return duration_; }

private:
    double progress(int64_t nowNanos) const;
    double duration_;
    double from_;
    double to_;
    int64_t start_ = 0;
};

// Calls `frame` about 60 times a second while `running` answers true, from the given
// scheduler; stops by itself. kick() after starting an animation, with its duration so that one
// frame lands exactly on its end (frame steps rarely add up to it).
class FrameTicker {
public:
    FrameTicker(std::shared_ptr<Scheduler> scheduler, std::function<bool()> running,
                std::function<void()> frame);
    ~FrameTicker();
    FrameTicker(const FrameTicker&) = delete;
    FrameTicker& operator=(const FrameTicker&) = delete;

    void kick(double endsIn = 0);
    void stop();
    bool isTicking() const { return handle_ != nullptr; }

private:
    void tick();
    std::shared_ptr<Scheduler> scheduler_;
    std::function<bool()> running_;
    std::function<void()> frame_;
    std::shared_ptr<TimerHandle> handle_;
    std::vector<std::shared_ptr<TimerHandle>> endings_;
};

}  // namespace capture::app
