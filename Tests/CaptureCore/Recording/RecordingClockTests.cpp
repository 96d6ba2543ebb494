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
    EXPECT_DOUBLE_EQ((RecordingClock{4, 200.0}).elapsed(199), 3);
}
