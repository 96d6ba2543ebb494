#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "CaptureCore/Recording/PauseTimeline.h"

using capture::MediaTime;
using capture::MonotonicGate;
using capture::PauseTimeline;

namespace {
MediaTime s(double seconds) { return MediaTime::seconds(seconds); }
}  // namespace

TEST(MediaTime, SecondsRoundTripAndMissingTimesCompareFalse) {
    EXPECT_EQ(s(1.5).nanoseconds(), 1'500'000'000);
    EXPECT_DOUBLE_EQ(s(1.5).seconds(), 1.5);
    EXPECT_FALSE(MediaTime::seconds(std::nan("")).isNumeric());
    EXPECT_FALSE(MediaTime::seconds(1e300).isNumeric()) << "beyond the 64-bit range of nanoseconds";
    EXPECT_FALSE(MediaTime() < s(1));
    EXPECT_FALSE(MediaTime() >= s(1));
    EXPECT_EQ(MediaTime(), MediaTime::invalid());
    EXPECT_FALSE((s(1) + MediaTime()).isNumeric());
    EXPECT_EQ(s(3) - s(1), s(2));
}

TEST(PauseTimeline, PausesOpenCloseAndIgnoreWhatWouldBreakTheOrder) {
    PauseTimeline t;
    t.resume(s(1));
    EXPECT_TRUE(t.intervals().empty()) << "a resume without a pause";
    t.pause(MediaTime());
    EXPECT_TRUE(t.intervals().empty()) << "a pause at no time";

    t.pause(s(10));
    t.pause(s(11));
    ASSERT_EQ(t.intervals().size(), 1u) << "a second pause is ignored";
    EXPECT_EQ(t.intervals()[0].start, s(10));
    EXPECT_TRUE(t.isPaused());
    t.resume(MediaTime());
    EXPECT_TRUE(t.isPaused()) << "a resume at no time";
    t.resume(s(13));
    EXPECT_FALSE(t.isPaused());
    EXPECT_EQ(t.intervals()[0].end, s(13));

    t.pause(s(12));
    EXPECT_EQ(t.intervals().size(), 1u) << "a pause never starts before the end of the last one";
    t.resume(s(14));
    EXPECT_EQ(t.intervals().size(), 1u) << "a resume with no open pause";

    t.pause(s(20));
    t.resume(s(19));
    ASSERT_EQ(t.intervals().size(), 2u);
    EXPECT_EQ(t.intervals()[1].end, s(20)) << "a resume before its pause closes it empty";
}

TEST(PauseTimeline, AdjustedDropsTimesInsidePausesAndShiftsTheRest) {
    PauseTimeline t;
    t.pause(s(10));
    t.resume(s(13));
    struct Case {
        double at;
        std::optional<double> written;
    } cases[] = {{9.5, 9.5}, {10, std::nullopt}, {12.9, std::nullopt}, {13, 10}, {20, 17}};
    for (const auto& c : cases) {
        const auto got = t.adjusted(s(c.at));
        ASSERT_EQ(got.has_value(), c.written.has_value()) << c.at;
        if (got) {
            EXPECT_EQ(*got, s(*c.written)) << c.at;
        }
    }
    EXPECT_FALSE(t.adjusted(MediaTime()).has_value());

    // A second pause, still open: it drops everything from its start and counts for nothing yet.
    t.pause(s(30));
    EXPECT_EQ(t.pausedDuration(s(35)), s(3)) << "only the first, closed pause counts";
    EXPECT_FALSE(t.adjusted(s(30)).has_value());
    EXPECT_FALSE(t.adjusted(s(1000)).has_value());
    EXPECT_EQ(*t.adjusted(s(29)), s(26));
    t.resume(s(32));
    EXPECT_EQ(t.pausedDuration(s(31)), s(3)) << "inside the second pause only the first counts";
    EXPECT_EQ(*t.adjusted(s(32)), s(27));
}

TEST(PauseTimeline, AnOpenPauseCountsNothing) {
    PauseTimeline t;
    t.pause(s(10));
    EXPECT_EQ(t.pausedDuration(s(100)), s(0));
    EXPECT_FALSE(t.adjusted(s(10)).has_value());
    EXPECT_EQ(*t.adjusted(s(9)), s(9));
}

TEST(MonotonicGate, LetsOnlyStrictlyLaterTimesThrough) {
    MonotonicGate gate;
    EXPECT_FALSE(gate.accepts(MediaTime()));
    EXPECT_TRUE(gate.accepts(s(-3))) << "the first time always passes";
    gate.accept(s(5));
    EXPECT_FALSE(gate.accepts(s(5)));
    EXPECT_FALSE(gate.accepts(s(4)));
    EXPECT_TRUE(gate.accepts(s(5.001)));
    EXPECT_FALSE(gate.accepts(MediaTime()));
}
