#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>

#include "Platform/Qt/QtMainExecutor.h"
#include "Platform/Qt/QtScheduler.h"

using namespace capture;

namespace {

// Spins the event loop until `done` or a generous guard runs out.
bool runUntil(const std::function<bool()>& done, int guardMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < guardMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

void spin(int ms) {
    runUntil([] { return false; }, ms);
}

}  // namespace

TEST(QtMainExecutor, RunsWorkFromAnyThreadOnTheMainThreadInOrder) {
    platform::QtMainExecutor executor;
    std::vector<int> order;
    std::atomic<int> offMain{0};
    const auto mainThread = std::this_thread::get_id();
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            executor.post([&, i] {
                if (std::this_thread::get_id() != mainThread) ++offMain;
                order.push_back(i);
            });
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "nothing runs before the event loop does";
    ASSERT_TRUE(runUntil([&] { return order.size() == 50; }));
    EXPECT_EQ(offMain, 0);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(QtScheduler, OneShotFiresOnceAndCancelledTimersNever) {
    platform::QtScheduler scheduler;
    int fired = 0, cancelledFired = 0;
    scheduler.schedule(0.02, [&] { ++fired; });
    auto cancelled = scheduler.schedule(0.02, [&] { ++cancelledFired; });
    cancelled->cancel();
    ASSERT_TRUE(runUntil([&] { return fired == 1; }));
    spin(100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelledFired, 0);
    cancelled->cancel();  // again, after the fact: harmless
}

TEST(QtScheduler, RepeatingUntilCancelledFromAnotherThread) {
    platform::QtScheduler scheduler;
    std::atomic<int> ticks{0};
    const auto mainThread = std::this_thread::get_id();
    bool onMain = true;
    auto handle = scheduler.scheduleRepeating(0.01, [&] {
        onMain = onMain && std::this_thread::get_id() == mainThread;
        ++ticks;
    });
    ASSERT_TRUE(runUntil([&] { return ticks >= 3; }));
    std::thread([&] { handle->cancel(); }).join();
    spin(20);
    const int atCancel = ticks;
    spin(100);
    EXPECT_EQ(ticks, atCancel);
    EXPECT_TRUE(onMain);
}
