#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <atomic>

#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/MenuOrder.h"

using namespace capture;

TEST(MenuOrder, SortedTable) {
    using V = std::vector<std::string>;
    auto id = [](const std::string& s) { return s; };
    struct Case {
        V order;
        V expected;
    } cases[] = {
        {{}, {"A", "B", "C"}},
        {{"C", "A"}, {"C", "A", "B"}},
        {{"B", "X", "B"}, {"B", "A", "C"}},
        {{"X", "Y"}, {"A", "B", "C"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MenuOrder::sorted(V{"A", "B", "C"}, c.order, id), c.expected);
}

TEST(MenuOrder, MovingTable) {
    using V = std::vector<std::string>;
    V abc{"A", "B", "C"};
    EXPECT_EQ(MenuOrder::moving(abc, 0, -1), abc);
    EXPECT_EQ(MenuOrder::moving(abc, 2, +1), abc);
    EXPECT_EQ(MenuOrder::moving(abc, -1, 1), abc);
    EXPECT_EQ(MenuOrder::moving(abc, 1, +1), (V{"A", "C", "B"}));
    EXPECT_EQ(MenuOrder::moving(abc, 0, +2), (V{"C", "B", "A"}));
}

TEST(ManualScheduler, FiresInDueOrderAndRepeats) {
    ManualScheduler scheduler;
    std::vector<std::string> fired;
    scheduler.schedule(0.55, [&] { fired.push_back("half"); });
    auto ticker = scheduler.scheduleRepeating(0.25, [&] { fired.push_back("tick"); });
    auto cancelled = scheduler.schedule(0.3, [&] { fired.push_back("never"); });
    cancelled->cancel();
    scheduler.advance(0.6);
    EXPECT_EQ(fired, (std::vector<std::string>{"tick", "tick", "half"}));
    ticker->cancel();
    scheduler.advance(5);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

TEST(ManualScheduler, WorkSeesTheClockAtItsDueTime) {
    auto clock = std::make_shared<ManualClock>(Date{100});
    ManualScheduler scheduler(clock);
    double seenAt = 0;
    scheduler.schedule(4.5, [&] {
        seenAt = clock->now().secondsSinceReferenceDate;
        scheduler.schedule(1, [&] { seenAt = clock->now().secondsSinceReferenceDate; });
    });
    scheduler.advance(5);
    EXPECT_DOUBLE_EQ(seenAt, 104.5);
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(seenAt, 105.5);
}

TEST(SerialQueue, RunsInOrderAndSyncFromItselfDoesNotDeadlock) {
    SerialQueue queue("com.brisklet.capture.test");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) queue.async([&, i] { order.push_back(i); });
    queue.sync([&] { queue.sync([&] { order.push_back(100); }); });
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[i], i);
}

namespace {
template <class F>
bool eventually(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}
}  // namespace

// The pool grows to its limit under load, never past it, and ends its threads once they idle: a
// process that lives for weeks keeps none from its busiest minute.
TEST(TaskPool, GrowsToItsLimitUnderLoadAndEndsIdleThreads) {
    TaskPool pool(4, std::chrono::milliseconds(50));
    EXPECT_EQ(pool.threadCount(), 0u) << "no thread before there is work";
    std::mutex m;
    std::condition_variable cv;
    int running = 0, peak = 0;
    bool release = false;
    std::vector<std::future<void>> done;
    for (int i = 0; i < 8; ++i)
        done.push_back(pool.submit([&] {
            std::unique_lock lock(m);
            peak = std::max(peak, ++running);
            cv.notify_all();
            cv.wait_for(lock, std::chrono::seconds(20), [&] { return release || running == 4; });
            release = true;
            cv.notify_all();
            --running;
        }));
    for (auto& f : done) f.get();
    EXPECT_EQ(peak, 4) << "four at once, as the limit allows";
    EXPECT_LE(pool.threadCount(), 4u);
    EXPECT_TRUE(eventually([&] { return pool.threadCount() == 0; })) << "idle threads end";
    EXPECT_EQ(pool.submit([] { return 7; }).get(), 7) << "and work later starts one again";
}

TEST(TaskPool, DestroyingThePoolFinishesItsQueuedWork) {
    std::atomic<int> ran{0};
    {
        TaskPool pool(2);
        for (int i = 0; i < 50; ++i) pool.run([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

// The end of the process waits for what is running and queued, but not forever: work queued
// behind a running task counts, and a task that never ends lets the wait give up at its limit.
TEST(TaskPool, WaitingUntilIdleCoversRunningAndQueuedWorkAndGivesUpAtItsLimit) {
    TaskPool pool(1, std::chrono::milliseconds(50));
    EXPECT_TRUE(pool.waitUntilIdle(std::chrono::milliseconds(0))) << "an empty pool is idle";
    std::mutex m;
    std::condition_variable cv;
    bool release = false, started = false;
    std::atomic<bool> queuedRan{false};
    pool.run([&] {
        std::unique_lock lock(m);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    pool.run([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        queuedRan = true;
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return started; });
    }
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.waitUntilIdle(std::chrono::milliseconds(200))) << "a task is still running";
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(190));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(pool.waitUntilIdle(std::chrono::seconds(20)));
    EXPECT_TRUE(queuedRan) << "idle only once the work queued behind it has run too";
}

// A gate a pool task waits at until the test opens it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
    }
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

// Work waiting for idleness runs on a pool thread after everything running and queued has
// ended, and at once on a pool that has nothing to do.
TEST(TaskPool, WorkWaitingForIdlenessRunsAfterEverythingRunningAndQueued) {
    TaskPool pool(3, std::chrono::milliseconds(50));
    std::mutex m;
    std::vector<std::string> ended;
    auto note = [&](const std::string& what) {
        std::lock_guard lock(m);
        ended.push_back(what);
    };
    auto endedList = [&] {
        std::lock_guard lock(m);
        return ended;
    };
    std::atomic<bool> onPool{false};
    const std::thread::id test = std::this_thread::get_id();
    pool.whenIdle([&] {
        onPool = std::this_thread::get_id() != test;
        note("idle 1");
    });
    ASSERT_TRUE(eventually([&] { return endedList().size() == 1; })) << "an idle pool runs it at once";
    EXPECT_TRUE(onPool) << "on one of the pool's threads";

    Gate first, second;
    pool.run([&] {
        first.wait();
        note("first");
    });
    pool.run([&] {
        second.wait();
        note("second");
    });
    pool.whenIdle([&] { note("idle 2"); });
    pool.run([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        note("queued");
    });
    auto idleRan = [&] {
        const std::vector<std::string> list = endedList();
        return std::find(list.begin(), list.end(), "idle 2") != list.end();
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(idleRan()) << "nothing waiting for idleness runs while work does";
    first.release();
    ASSERT_TRUE(eventually([&] { return endedList().size() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(idleRan()) << "one task still runs";
    second.release();
    ASSERT_TRUE(eventually([&] { return endedList().size() == 5; }));
    EXPECT_EQ(endedList().back(), "idle 2");
    EXPECT_TRUE(pool.waitUntilIdle(std::chrono::seconds(5)));
    EXPECT_TRUE(eventually([&] { return pool.threadCount() == 0; }));
}

// The release follows the last token, wherever it goes (here on a pool thread as its task ends),
// once the pool has nothing else to do; a token taken afterwards starts a new round.
TEST(LastUseRelease, ReleasesOnceWhenTheLastTokenGoesAndThePoolFallsIdle) {
    TaskPool pool(2, std::chrono::milliseconds(50));
    std::atomic<int> released{0};
    LastUseRelease use([&] { ++released; }, pool);
    EXPECT_FALSE(use.inUse());
    std::shared_ptr<const void> window = use.take();
    std::shared_ptr<const void> player = use.take();
    EXPECT_EQ(window, player) << "one token shared by every user";
    window.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(released, 0) << "a user is left";

    Gate finishing, other;
    pool.run([token = std::move(player), &finishing] { finishing.wait(); });
    pool.run([&] { other.wait(); });
    EXPECT_TRUE(use.inUse());
    finishing.release();  // the last token goes with this task
    ASSERT_TRUE(eventually([&] { return !use.inUse(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(released, 0) << "not while other work still runs";
    other.release();
    ASSERT_TRUE(eventually([&] { return released == 1; }));

    use.take().reset();
    ASSERT_TRUE(eventually([&] { return released == 2; })) << "a second round";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(released, 2);
}

TEST(MainActor, BacklogRunsOnceAnExecutorIsInstalled) {
    MainActor::setExecutor(nullptr);
    int ran = 0;
    MainActor::post([&] { ++ran; });
    auto executor = std::make_shared<ManualExecutor>();
    MainActor::setExecutor(executor);
    EXPECT_EQ(ran, 0);
    auto future = TaskPool::shared().submit([] { return 42; });
    EXPECT_EQ(future.get(), 42);
    MainActor::post([&] { ++ran; });
    EXPECT_EQ(executor->drain(), 2u);
    EXPECT_EQ(ran, 2);
    MainActor::setExecutor(nullptr);
}

// Threads of the sound server's and the devices' watches, and pool workers, still post while the
// process exits; what they post then must land somewhere that is still there.
TEST(MainActor, PostsDuringTheProcessExitLandSafely) {
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            MainActor::setExecutor(nullptr);
            for (int i = 0; i < 3; ++i)
                std::thread([] {
                    for (;;) MainActor::post([kept = std::make_shared<int>(0)] {});
                }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << ": " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit status") << " "
            << status;
    }
}

TEST(CancellationToken, CopiesShareTheFlag) {
    CancellationToken token;
    CancellationToken copy = token;
    EXPECT_FALSE(copy.isCancelled());
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
}
