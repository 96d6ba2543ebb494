#pragma once
// One-off work done ahead of need while the process has nothing else to do: a tray process sits
// idle for long stretches, and what Qt builds once per process (plugins, font engines, the icon
// theme's index) would otherwise land on the first window that needs it, in one long turn of the
// main thread. The steps run once each, one per turn of the main thread, a moment apart, starting
// `delay` after start(); while `busy` answers true (a capture on screen, a recording) the next
// step waits and asks again later. A background step runs on `background` and the next step
// follows when it is done. Nothing is repeated; what is not warmed is simply paid when first used.
// Thread: main (the steps of the background run there).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Concurrency.h"

namespace capture::app {

class IdleWarmUp {
public:
    struct Step {
        std::string name;
        std::function<void()> work;
        bool background = false;
    };
    // Between two steps: each is its own turn, and input that arrives meanwhile goes first.
    static constexpr double kGap = 0.05;
    // How long a step waits before asking `busy` again.
    static constexpr double kBusyRetry = 2.0;

    IdleWarmUp(std::vector<Step> steps, std::function<bool()> busy, std::shared_ptr<Scheduler> scheduler,
               std::shared_ptr<Executor> background, std::shared_ptr<Executor> main);
    ~IdleWarmUp();
    IdleWarmUp(const IdleWarmUp&) = delete;
    IdleWarmUp& operator=(const IdleWarmUp&) = delete;

    void start(double delaySeconds);
    // The steps done so far.
    size_t done() const { return next_; }
    bool finished() const { return next_ >= steps_.size(); }

private:
    void schedule(double seconds);
    void runNext();

    std::vector<Step> steps_;
    std::function<bool()> busy_;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<Executor> background_;
    std::shared_ptr<Executor> main_;
    std::shared_ptr<TimerHandle> timer_;
    // Work handed to the background checks it: a result after this object went does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    size_t next_ = 0;
    bool started_ = false;
};

}  // namespace capture::app
