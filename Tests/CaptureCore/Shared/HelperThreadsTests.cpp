#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CaptureCore/Shared/HelperThreads.h"
#include "CaptureCore/Shared/ParallelSplit.h"

using namespace capture;

// Every task runs exactly once, also when several callers share the helpers and when a task
// itself hands out work (a helper waiting on helpers must not deadlock).
TEST(HelperThreads, EveryTaskRunsOnceWithSharedAndNestedCallers) {
    constexpr size_t kTasks = 200;
    std::vector<std::atomic<int>> runs(kTasks * 4);
    std::vector<std::thread> callers;
    for (size_t c = 0; c < 4; ++c)
        callers.emplace_back([&, c] {
            HelperThreads::forEach(kTasks, 64, [&](size_t i) {
                if (i % 50 == 0) {
                    std::atomic<int> inner{0};
                    HelperThreads::forEach(100, 8, [&](size_t) { ++inner; });
                    EXPECT_EQ(inner.load(), 100);
                }
                ++runs[c * kTasks + i];
            });
        });
    for (auto& t : callers) t.join();
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

// The calling thread's first task fails while the helpers' tasks are held back, so what is left of
// the list falls to the calling thread: it must skip it, and no task of its own may run after its
// failure. That is decided by the order of its own steps alone, so it cannot flake. The helpers' tasks
// must all have finished when the failure comes back.
TEST(HelperThreads, AFailureSkipsTheTasksNotYetBegunAndIsRethrownAfterTheRunningOnesFinished) {
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable wake;
    bool callerRanAfterFailing = false;  // guarded by `lock`
    bool callerFailed = false;           // only the calling thread's tasks touch it
    std::atomic<int> started{0}, finished{0};
    EXPECT_THROW(HelperThreads::forEach(1000, 8,
                                        [&](size_t) {
                                            ++started;
                                            if (std::this_thread::get_id() == caller) {
                                                if (!callerFailed) {
                                                    callerFailed = true;
                                                    throw std::runtime_error("the caller's first task");
                                                }
                                                std::lock_guard guard(lock);
                                                callerRanAfterFailing = true;
                                                wake.notify_all();
                                            } else {
                                                // Released at once by the fault; else after a while, by
                                                // which the caller has long gone through the rest. How
                                                // long never decides the verdict on a sound pool.
                                                std::unique_lock guard(lock);
                                                wake.wait_for(guard, std::chrono::milliseconds(200),
                                                              [&] { return callerRanAfterFailing; });
                                            }
                                            ++finished;
                                        }),
                 std::runtime_error);
    EXPECT_TRUE(callerFailed) << "the calling thread works through the list itself";
    EXPECT_FALSE(callerRanAfterFailing) << "a task not yet begun ran after the failure";
    // Returned only once no task is still running.
    EXPECT_EQ(finished.load(), started.load() - 1);
    // No helper and no task: nothing runs.
    HelperThreads::forEach(0, 8, [&](size_t) { ADD_FAILURE(); });
}

TEST(ParallelSplit, PiecesCoverTheRangeOnceAtAnySize) {
    for (int n : {0, 1, 15, 16, 17, 1000, 4099}) {
        SCOPED_TRACE(n);
        std::vector<std::atomic<int>> seen(size_t(std::max(n, 1)));
        parallelSplit(n, int64_t(1) << 30, [&](int b, int e) {
            for (int i = b; i < e; ++i) ++seen[size_t(i)];
        });
        for (int i = 0; i < n; ++i) EXPECT_EQ(seen[size_t(i)].load(), 1) << i;
    }
}

// A forked child has none of the parent's helpers: handing out work there must neither wait for
// them nor for a lock one of them held at the fork.
// Helpers stay while work keeps coming and end once they have idled for the timeout.
TEST(HelperThreads, HelpersThatIdleForTheTimeoutEnd) {
    HelperThreads::setIdleTimeout(std::chrono::milliseconds(50));
    std::atomic<int> inside{0};
    HelperThreads::forEach(3, 2, [&](size_t) {
        ++inside;
        // Each task waits for the others, so the two helpers must have come.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (inside.load() < 3 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    });
    EXPECT_EQ(inside.load(), 3);
    EXPECT_GE(HelperThreads::threadCount(), 2u);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (HelperThreads::threadCount() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(HelperThreads::threadCount(), 0u);
    std::atomic<int> again{0};
    HelperThreads::forEach(100, 4, [&](size_t) { ++again; });
    EXPECT_EQ(again.load(), 100) << "new helpers come for new work";
    HelperThreads::setIdleTimeout(std::chrono::seconds(10));
}

TEST(HelperThreads, AForkedChildDoesTheWorkWithHelpersOfItsOwn) {
#if defined(__SANITIZE_ADDRESS__)
    // This toolchain's AddressSanitizer takes no lock of its allocator around fork(): a child forked
    // while another thread allocates can inherit that lock held and hang in its first allocation,
    // whatever our code does. The C library's allocator, which the application uses, does.
    GTEST_SKIP() << "AddressSanitizer's allocator is not fork-safe with other threads allocating";
#endif
    std::atomic<bool> stop{false};
    // The parent's helpers are kept busy taking and releasing the pool's lock while it forks.
    std::thread busy([&] {
        while (!stop) HelperThreads::forEach(64, 8, [](size_t) {});
    });
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(20);  // a deadlock ends the child with SIGALRM
            std::atomic<int> ran{0};
            HelperThreads::forEach(100, 8, [&](size_t) { ++ran; });
            _exit(ran == 100 ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ", status " << status;
    }
    stop = true;
    busy.join();
}
