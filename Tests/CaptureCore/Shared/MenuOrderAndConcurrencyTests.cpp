#include <gtest/gtest.h>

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

TEST(CancellationToken, CopiesShareTheFlag) {
    CancellationToken token;
    CancellationToken copy = token;
    EXPECT_FALSE(copy.isCancelled());
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
}
