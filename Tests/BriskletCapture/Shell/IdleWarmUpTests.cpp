// The idle warm-up: its steps run once each, in their own turns, after the delay, never while the
// process is busy, and a background step holds the next one back until it is done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BriskletCapture/Shell/IdleWarmUp.h"

using namespace capture;
using capture::app::IdleWarmUp;

namespace {

struct IdleWarmUpTest : ::testing::Test {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::vector<std::string> ran;
    bool busy = false;

    IdleWarmUp::Step step(const std::string& name, bool inBackground = false) {
        return {name, [this, name] { ran.push_back(name); }, inBackground};
    }
    std::unique_ptr<IdleWarmUp> make(std::vector<IdleWarmUp::Step> steps) {
        return std::make_unique<IdleWarmUp>(std::move(steps), [this] { return busy; }, scheduler, background, main);
    }
};

TEST_F(IdleWarmUpTest, StepsRunOncePerTurnAfterTheDelayAndNeverAgain) {
    auto warmUp = make({step("a"), step("b"), step("c")});
    warmUp->start(3);
    scheduler->advance(2.9);
    EXPECT_TRUE(ran.empty()) << "start-up comes first";
    scheduler->advance(0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a"})) << "one step per turn";
    scheduler->advance(IdleWarmUp::kGap);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    scheduler->advance(10);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(warmUp->finished());
    EXPECT_EQ(scheduler->activeTimers(), 0u);
    warmUp->start(0);
    scheduler->advance(10);
    EXPECT_EQ(ran.size(), 3u) << "a second start repeats nothing";
}

TEST_F(IdleWarmUpTest, NothingRunsWhileBusyAndTheRestFollowsWhenIdleAgain) {
    auto warmUp = make({step("a"), step("b")});
    warmUp->start(0);
    scheduler->advance(0);
    ASSERT_EQ(ran.size(), 1u);
    busy = true;  // a capture began
    scheduler->advance(60);
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_FALSE(warmUp->finished());
    busy = false;
    scheduler->advance(IdleWarmUp::kBusyRetry);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

TEST_F(IdleWarmUpTest, ABackgroundStepRunsOffTheMainTurnAndTheNextWaitsForIt) {
    auto warmUp = make({step("plugins", true), step("fonts")});
    warmUp->start(0);
    scheduler->advance(0);
    EXPECT_TRUE(ran.empty()) << "handed to the background, not run in the main turn";
    scheduler->advance(5);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(background->drain(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"plugins"}));
    scheduler->advance(5);
    EXPECT_EQ(ran.size(), 1u) << "the next step waits for the background's answer on the main thread";
    EXPECT_EQ(main->drain(), 1u);
    scheduler->advance(IdleWarmUp::kGap);
    EXPECT_EQ(ran, (std::vector<std::string>{"plugins", "fonts"}));
    EXPECT_TRUE(warmUp->finished());
}

TEST_F(IdleWarmUpTest, GoingAwayWithABackgroundStepInFlightLeavesNothingToRun) {
    auto warmUp = make({step("plugins", true), step("fonts")});
    warmUp->start(0);
    scheduler->advance(0);
    warmUp.reset();
    background->drain();
    main->drain();
    scheduler->advance(10);
    EXPECT_EQ(ran, (std::vector<std::string>{"plugins"}));
    EXPECT_EQ(scheduler->activeTimers(), 0u);
}

}  // namespace
