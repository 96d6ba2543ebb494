#include "CaptureCore/Shared/HelperThreads.h"

#include "CaptureCore/Shared/ProcessMemory.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace capture::HelperThreads {

namespace {

struct Job {
    const std::function<void(size_t)>* task = nullptr;
    size_t count = 0;
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};
    int helpersWanted = 0;  // guarded by the pool's lock
    std::mutex lock;
    std::condition_variable allDone;
    std::exception_ptr failure;

    std::atomic<bool> cancelled{false};

    // Takes tasks until none is left. After a failure the rest are taken and skipped, so that every
    // task is accounted for.
    void work() {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            if (!cancelled.load(std::memory_order_relaxed)) {
                try {
                    (*task)(i);
                } catch (...) {
                    std::lock_guard guard(lock);
                    if (!failure) failure = std::current_exception();
                    cancelled = true;
                }
            }
            if (finished.fetch_add(1) + 1 == count) {
                std::lock_guard guard(lock);
                allDone.notify_all();
            }
        }
    }
    void waitForAll() {
        std::unique_lock guard(lock);
        allDone.wait(guard, [&] { return finished.load() >= count; });
    }
};

class Pool {
public:
    void post(const std::shared_ptr<Job>& job, int helpers) {
        std::lock_guard guard(lock_);
        const int limit = int(std::max(1u, std::thread::hardware_concurrency()));
        helpers = std::min(helpers, limit);
        for (; live_ < helpers; ++live_) std::thread([this] { run(); }).detach();
        job->helpersWanted = helpers;
        jobs_.push_back(job);
        if (helpers >= idle_)
            wake_.notify_all();
        else
            for (int i = 0; i < helpers; ++i) wake_.notify_one();
    }
    void withdraw(const std::shared_ptr<Job>& job) {
        std::lock_guard guard(lock_);
        jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
    }

    size_t threadCount() {
        std::lock_guard guard(lock_);
        return size_t(live_);
    }
    void setIdleTimeout(std::chrono::milliseconds timeout) {
        std::lock_guard guard(lock_);
        idleTimeout_ = timeout;
        wake_.notify_all();  // the waiting ones take the new timeout from here
    }

private:
    void run() {
        std::unique_lock guard(lock_);
        for (;;) {
            ++idle_;
            // A wake without work (a new timeout, or spurious) waits again, with the timeout now set.
            while (jobs_.empty())
                if (wake_.wait_for(guard, idleTimeout_) == std::cv_status::timeout && jobs_.empty()) {
                    --idle_;
                    // The last helper to go hands what the work freed back to the system.
                    const bool last = --live_ == 0;
                    guard.unlock();
                    if (last) ProcessMemory::releaseFreed();
                    return;
                }
            --idle_;
            std::shared_ptr<Job> job = jobs_.front();
            if (--job->helpersWanted <= 0) jobs_.pop_front();
            guard.unlock();
            job->work();
            job.reset();
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
    int live_ = 0;  // detached: the pool lives for the whole process
    int idle_ = 0;
    std::chrono::milliseconds idleTimeout_{10'000};
};

std::atomic<uint64_t> forks{0};

// A child of fork() has only the thread that forked: the helpers, and any lock they held, stayed
// behind in the parent. The child starts a pool of its own (the parent's is left untouched).
Pool& pool() {
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1); });
        return true;
    }();
    (void)registered;
    // Replaced only in a child, before it has helpers of its own: no other thread reads it then.
    static std::atomic<Pool*> p{new Pool()};  // lives for the whole process
    static std::atomic<uint64_t> madeAt{0};
    if (madeAt.load() != forks.load()) {
        p = new Pool();
        madeAt = forks.load();
    }
    return *p.load();
}

}  // namespace

uint64_t forkGeneration() { return forks.load(); }
size_t threadCount() { return pool().threadCount(); }
void setIdleTimeout(std::chrono::milliseconds timeout) { pool().setIdleTimeout(timeout); }

void forEach(size_t count, int helpers, const std::function<void(size_t)>& task) {
    if (count == 0) return;
    helpers = int(std::min<size_t>(size_t(std::max(helpers, 0)), count - 1));
    if (helpers == 0) {
        for (size_t i = 0; i < count; ++i) task(i);
        return;
    }
    auto job = std::make_shared<Job>();
    job->task = &task;
    job->count = count;
    pool().post(job, helpers);
    job->work();
    pool().withdraw(job);
    job->waitForAll();
    if (job->failure) std::rethrow_exception(job->failure);
}

}  // namespace capture::HelperThreads
