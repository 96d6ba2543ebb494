#pragma once
// How work moves between threads. The application's main thread is reached through an injected
// executor (tests drain a manual one by hand); heavy work goes to the shared task pool; single
// resources are guarded by labelled serial queues. Every "now" and every timer comes from an
// injected clock and scheduler, so tests of tickers, debounces and countdowns run instantly.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CaptureCore/Shared/Date.h"

namespace capture {

class CancellationToken {
public:
    CancellationToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { flag_->store(true); }
    bool isCancelled() const { return flag_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(std::function<void()> work) = 0;
};

// Collects posted work until the test runs it.
class ManualExecutor : public Executor {
public:
    void post(std::function<void()> work) override;
    // Runs queued work, including work queued while draining; returns how many ran.
    size_t drain();
    size_t pending();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

// The main actor: work posted here runs on the application's main thread. Until an executor is
// installed, posted work is kept and runs once one is.
namespace MainActor {
void setExecutor(std::shared_ptr<Executor> executor);
void post(std::function<void()> work);
}  // namespace MainActor

// Worker threads for detached work: at most `threads` of them, started when work finds none idle,
// each ending after `idleTimeout` without work, so a process that lives for weeks keeps no idle
// threads from its busiest minute.
class TaskPool {
public:
    static constexpr std::chrono::milliseconds kIdleTimeout{10'000};

    // `threads` 0: one per hardware thread, at least 2.
    explicit TaskPool(unsigned threads = 0, std::chrono::milliseconds idleTimeout = kIdleTimeout);
    ~TaskPool();  // finishes queued work first
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    static TaskPool& shared();

    void run(std::function<void()> work);
    template <class F>
    auto submit(F&& f) -> std::future<decltype(f())> {
        using R = decltype(f());
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        auto future = task->get_future();
        run([task] { (*task)(); });
        return future;
    }

    // Worker threads alive now. Thread: any.
    unsigned threadCount() const;

    // Waits until nothing is queued or running, at most `limit`; false when work was still going
    // then. For the process's end: work left running while the exit handlers take the libraries'
    // and our own statics down would run into freed memory. Thread: any but one of this pool's.
    bool waitUntilIdle(std::chrono::milliseconds limit);

    // Runs `work` on one of this pool's threads once nothing else is queued or running: at once
    // when the pool is idle now, else right after the last running work ends. For letting go of
    // what a burst of work left behind, after work that is still finishing (a cancelled export
    // closing its files) has freed its share. Thread: any.
    void whenIdle(std::function<void()> work);

private:
    void worker();
    // Moves the work waiting for idleness into the queue when `running` threads run work and
    // nothing is queued; true when it did. Under the lock.
    bool queueIdleWorkIfIdle(unsigned running);
    void startThreadIfNeeded();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable gone_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::function<void()>> idleWork_;
    const unsigned limit_;
    const std::chrono::milliseconds idleTimeout_;
    unsigned live_ = 0;  // detached: each one counts itself out under the lock
    unsigned idle_ = 0;
    bool stopping_ = false;
};

// Lets a part of the application give back what it keeps between uses (its caches, the
// allocator's free memory) once its last user has gone: each user (a window, a player's threads)
// holds a token from take(); when the last token goes, `release` runs on the pool as soon as the
// pool falls idle, so the work its users left behind has freed its share first. A token taken
// again afterwards starts a new round (a release that overlaps a new user's start only makes it
// build its caches again). It outlives its tokens: the application makes it once and never
// destroys it. Thread: any.
//
//   static auto* use = new LastUseRelease([] { clearCaches(); ProcessMemory::releaseFreed(); });
//   holder_ = use->take();
class LastUseRelease {
public:
    explicit LastUseRelease(std::function<void()> release, TaskPool& pool = TaskPool::shared());
    LastUseRelease(const LastUseRelease&) = delete;
    LastUseRelease& operator=(const LastUseRelease&) = delete;

    std::shared_ptr<const void> take();
    // Whether a token is held now.
    bool inUse() const;

private:
    mutable std::mutex mutex_;
    std::weak_ptr<const void> current_;
    const std::function<void()> release_;
    TaskPool& pool_;
};

// Detached work handed to the shared pool, for code that takes any Executor.
class TaskPoolExecutor : public Executor {
public:
    void post(std::function<void()> work) override { TaskPool::shared().run(std::move(work)); }
};

// Runs its work one item at a time, in order, on a thread of its own.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();  // finishes queued work first
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> work);
    // Waits for the work; from the queue's own thread it runs inline.
    void sync(const std::function<void()>& work);
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void loop();
    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // CLOCK_MONOTONIC nanoseconds: media time and elapsed-time measurements.
    virtual int64_t monotonicNanos() const = 0;
};

class SystemClock : public Clock {
public:
    Date now() const override;
    int64_t monotonicNanos() const override;
    static std::shared_ptr<SystemClock> shared();
};

class ManualClock : public Clock {
public:
    explicit ManualClock(Date start = Date{700000000}) : now_(start) {}
    Date now() const override;
    int64_t monotonicNanos() const override;
    void advance(double seconds);
    void set(Date date);

private:
    mutable std::mutex mutex_;
    Date now_;
    int64_t monotonic_ = 1'000'000'000;
};

// A scheduled timer; cancel() is safe at any time, also after it fired.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `work` on the main actor once, after `seconds`.
    virtual std::shared_ptr<TimerHandle> schedule(double seconds, std::function<void()> work) = 0;
    // Runs `work` every `interval` seconds until cancelled.
    virtual std::shared_ptr<TimerHandle> scheduleRepeating(double interval, std::function<void()> work) = 0;
};

// Timers fire only when the test advances time, in due order, on the calling thread.
class ManualScheduler : public Scheduler {
public:
    explicit ManualScheduler(std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>());
    std::shared_ptr<TimerHandle> schedule(double seconds, std::function<void()> work) override;
    std::shared_ptr<TimerHandle> scheduleRepeating(double interval, std::function<void()> work) override;
    // Moves the clock forward, firing every timer that falls due on the way.
    void advance(double seconds);
    size_t activeTimers() const;
    const std::shared_ptr<ManualClock>& clock() const { return clock_; }

private:
    struct Entry;
    class Handle;
    std::shared_ptr<ManualClock> clock_;
    std::vector<std::shared_ptr<Entry>> entries_;
    uint64_t sequence_ = 0;
};

}  // namespace capture
