#include "CaptureCore/Shared/Concurrency.h"

#include "CaptureCore/Shared/ProcessMemory.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>

namespace capture {

void ManualExecutor::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

size_t ManualExecutor::drain() {
    size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return ran;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        ++ran;
    }
}

size_t ManualExecutor::pending() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

namespace {
struct MainActorState {
    std::mutex mutex;
    std::shared_ptr<Executor> executor;
    std::vector<std::function<void()>> backlog;
};
// Never destroyed: threads that outlive main() (pool workers, the device and sound-server
// watches) still post while the process exits, after static destruction has begun.
MainActorState& mainActor() {
    static MainActorState* state = new MainActorState();
    return *state;
}
}  // namespace

void MainActor::setExecutor(std::shared_ptr<Executor> executor) {
    MainActorState& state = mainActor();
    std::vector<std::function<void()>> backlog;
    std::shared_ptr<Executor> installed;
    {
        std::lock_guard lock(state.mutex);
        state.executor = std::move(executor);
        installed = state.executor;
        if (installed) backlog.swap(state.backlog);
    }
    for (auto& w : backlog) installed->post(std::move(w));
}

void MainActor::post(std::function<void()> work) {
    MainActorState& state = mainActor();
    std::shared_ptr<Executor> executor;
    {
        std::lock_guard lock(state.mutex);
        executor = state.executor;
        if (!executor) {
            state.backlog.push_back(std::move(work));
            return;
        }
    }
    executor->post(std::move(work));
}

TaskPool::TaskPool(unsigned threads, std::chrono::milliseconds idleTimeout)
    : limit_(threads ? threads : std::max(2u, std::thread::hardware_concurrency())), idleTimeout_(idleTimeout) {}

TaskPool::~TaskPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    gone_.wait(lock, [this] { return live_ == 0; });
}

TaskPool& TaskPool::shared() {
    static TaskPool* pool = new TaskPool();  // lives until exit; workers may still be running then
    return *pool;
}

void TaskPool::run(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    startThreadIfNeeded();
}

void TaskPool::startThreadIfNeeded() {
    // A thread is started only when the queue holds more than the idle ones will take.
    if (queue_.size() > idle_ && live_ < limit_) {
        ++live_;
        std::thread([this] { worker(); }).detach();
    }
    wake_.notify_one();
}

void TaskPool::whenIdle(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    idleWork_.push_back(std::move(work));
    if (queueIdleWorkIfIdle(live_ - idle_)) startThreadIfNeeded();
}

bool TaskPool::queueIdleWorkIfIdle(unsigned running) {
    if (running > 0 || !queue_.empty() || idleWork_.empty()) return false;
    for (auto& w : idleWork_) queue_.push_back(std::move(w));
    idleWork_.clear();
    return true;
}

unsigned TaskPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return live_;
}

bool TaskPool::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Each live thread not waiting for work is running some.
    return gone_.wait_for(lock, limit, [this] { return queue_.empty() && idle_ == live_; });
}

void TaskPool::worker() {
    pthread_setname_np(pthread_self(), "capture.pool");
    std::unique_lock lock(mutex_);
    for (;;) {
        // With no other thread running and nothing queued, what waits for idleness runs here
        // next: after this thread's work, or on a thread started for work another one took.
        queueIdleWorkIfIdle(live_ - idle_ - 1);
        ++idle_;
        const bool woken = wake_.wait_for(lock, idleTimeout_, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (!woken || queue_.empty()) break;  // idle too long, or stopping with nothing left
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        work = nullptr;  // what it captured goes before the lock is taken again
        lock.lock();
        if (queue_.empty()) gone_.notify_all();  // someone may wait for the pool to fall idle
    }
    --live_;
    // The last thread to go idle hands what the burst of work freed back to the system.
    const bool idle = live_ == 0 && !stopping_;
    gone_.notify_all();
    lock.unlock();  // from here the pool may be gone: nothing of it is touched
    if (idle) ProcessMemory::releaseFreed();
}

LastUseRelease::LastUseRelease(std::function<void()> release, TaskPool& pool)
    : release_(std::move(release)), pool_(pool) {}

std::shared_ptr<const void> LastUseRelease::take() {
    std::lock_guard lock(mutex_);
    if (auto held = current_.lock()) return held;
    // The last token's deleter runs on whichever thread lets it go (a player's thread at its end).
    std::shared_ptr<const void> token(new char(0), [this](const void* p) {
        delete static_cast<const char*>(p);
        pool_.whenIdle(release_);
    });
    current_ = token;
    return token;
}

bool LastUseRelease::inUse() const {
    std::lock_guard lock(mutex_);
    return !current_.expired();
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { loop(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work) {
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    auto future = done.get_future();
    async([&] {
        work();
        done.set_value();
    });
    future.wait();
}

void SerialQueue::loop() {
    // Linux thread names hold 15 characters: keep the distinctive end of the label.
    std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(pthread_self(), name.c_str());
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

Date SystemClock::now() const { return Date::systemNow(); }

int64_t SystemClock::monotonicNanos() const {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::shared_ptr<SystemClock> SystemClock::shared() {
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

Date ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

int64_t ManualClock::monotonicNanos() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

void ManualClock::advance(double seconds) {
    std::lock_guard lock(mutex_);
    now_ = now_.adding(seconds);
    monotonic_ += static_cast<int64_t>(seconds * 1e9);
}

void ManualClock::set(Date date) {
    std::lock_guard lock(mutex_);
    now_ = date;
}

struct ManualScheduler::Entry {
    double due = 0;  // seconds since the reference date
    double interval = 0;  // 0: one-shot
    uint64_t sequence = 0;
    std::function<void()> work;
    bool cancelled = false;
};

class ManualScheduler::Handle : public TimerHandle {
public:
    explicit Handle(std::weak_ptr<Entry> e) : entry_(std::move(e)) {}
    void cancel() override {
        if (auto e = entry_.lock()) e->cancelled = true;
    }

private:
    std::weak_ptr<Entry> entry_;
};

ManualScheduler::ManualScheduler(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

std::shared_ptr<TimerHandle> ManualScheduler::schedule(double seconds, std::function<void()> work) {
    auto e = std::make_shared<Entry>();
    e->due = clock_->now().secondsSinceReferenceDate + std::max(0.0, seconds);
    e->sequence = sequence_++;
    e->work = std::move(work);
    entries_.push_back(e);
    return std::make_shared<Handle>(e);
}

std::shared_ptr<TimerHandle> ManualScheduler::scheduleRepeating(double interval, std::function<void()> work) {
    auto e = std::make_shared<Entry>();
    e->interval = std::max(1e-6, interval);
    e->due = clock_->now().secondsSinceReferenceDate + e->interval;
    e->sequence = sequence_++;
    e->work = std::move(work);
    entries_.push_back(e);
    return std::make_shared<Handle>(e);
}

void ManualScheduler::advance(double seconds) {
    const double end = clock_->now().secondsSinceReferenceDate + seconds;
    for (;;) {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const auto& e) { return e->cancelled; }),
                       entries_.end());
        std::shared_ptr<Entry> next;
        for (auto& e : entries_)
            if (e->due <= end && (!next || e->due < next->due ||
                                  (e->due == next->due && e->sequence < next->sequence)))
                next = e;
        if (!next) break;
        double now = clock_->now().secondsSinceReferenceDate;
        if (next->due > now) clock_->advance(next->due - now);
        if (next->interval > 0) {
            next->due += next->interval;
            next->sequence = sequence_++;
        } else {
            next->cancelled = true;
        }
        auto work = next->work;  // the work may schedule or cancel timers
        work();
    }
    double now = clock_->now().secondsSinceReferenceDate;
    if (end > now) clock_->advance(end - now);
}

size_t ManualScheduler::activeTimers() const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->cancelled; }));
}

}  // namespace capture
