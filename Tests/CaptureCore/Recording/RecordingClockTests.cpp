#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CaptureCore/Recording/RecordingClock.h"

using capture::RecordingClock;

TEST(RecordingClock, FormatsWholeSecondsWithHoursFromTheFirstHour) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"},
                 {5.9, "00:05"},
                 {59.999, "00:59"},
                 {61, "01:01"},
                 {3599.9, "59:59"},
                 {3600, "1:00:00"},
                 {36061, "10:01:01"},
                 {-3, "00:00"},
                 {std::nan(""), "00:00"},
                 {std::numeric_limits<double>::infinity(), "00:00"}};
    for (const auto& c : cases) EXPECT_EQ(RecordingClock::format(c.seconds), c.text) << c.seconds;
    // Far beyond any recording the text is still a time, not an overflowed number.
    EXPECT_EQ(RecordingClock::format(1e300).find('-'), std::string::npos);
}

TEST(RecordingClock, ElapsedAddsTheRunningStretchAndNeverGoesNegative) {
    EXPECT_DOUBLE_EQ((RecordingClock{10, 100.0}).elapsed(105), 15);
    EXPECT_DOUBLE_EQ((RecordingClock{10, std::nullopt}).elapsed(105), 10) << "paused: only what was recorded";
    EXPECT_DOUBLE_EQ((RecordingClock{0, 200.0}).elapsed(150), 0) << "a stretch that starts later counts as 0";
    EXPECT_DOUBLE_EQ((RecordingClock{4, 200.0}).elapsed(199), 4) << "an early reading never takes back recorded time";
}

TEST(RecordingClock, StartPauseResumeAndReset) {
    RecordingClock clock;
    EXPECT_FALSE(clock.isRunning());
    clock.pause(50);
    EXPECT_EQ(clock, RecordingClock{}) << "pausing a stopped clock does nothing";

    clock.start(100);
    clock.pause(130);
    EXPECT_FALSE(clock.isRunning());
    EXPECT_DOUBLE_EQ(clock.elapsed(500), 30) << "frozen while paused";
    clock.resume(200);
    EXPECT_DOUBLE_EQ(clock.elapsed(215), 45);
    clock.resume(210);
    EXPECT_DOUBLE_EQ(clock.elapsed(215), 45) << "a resume while running keeps the earlier start";
    clock.pause(190);
    EXPECT_DOUBLE_EQ(clock.elapsed(1000), 30) << "a pause before the stretch's start adds nothing";

    clock.start(10);
    EXPECT_DOUBLE_EQ(clock.elapsed(12), 2) << "a new start forgets what was counted before";
    clock.reset();
    EXPECT_EQ(clock, RecordingClock{});
}
