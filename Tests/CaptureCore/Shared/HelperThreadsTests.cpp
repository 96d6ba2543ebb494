#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

TEST(HelperThreads, AFailureIsRethrownAfterTheRunningTasksFinished) {
    std::atomic<int> started{0}, finished{0};
    EXPECT_THROW(HelperThreads::forEach(1000, 8,
                                        [&](size_t i) {
                                            ++started;
                                            if (i == 3) throw std::runtime_error("task 3");
                                            // Long enough that the tail is still waiting when the
                                            // failure is known, even under a sanitizer's slow throw.
                                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                            ++finished;
                                        }),
                 std::runtime_error);
    // Returned only once no task is still running, and the tail was skipped.
    EXPECT_EQ(finished.load(), started.load() - 1);
    EXPECT_LT(started.load(), 1000);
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
TEST(HelperThreads, AForkedChildDoesTheWorkWithHelpersOfItsOwn) {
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
