#include <gtest/gtest.h>

#include "CaptureCore/Shared/RelativeDate.h"

using namespace capture;

namespace {

struct AgeCase {
    double secondsAgo;
    const char* korean;
};

TEST(RelativeDate, KoreanNamedFormsWithTheLargestPassedUnit) {
    // Noon on Thursday 2026-12-24 (UTC).
    const Date now{819806400};
    const AgeCase cases[] = {
        {0, "지금"},
        {30, "30초 전"},
        {59.9, "59초 전"},
        {60, "1분 전"},
        {5 * 60 + 10, "5분 전"},
        {2 * 3600, "2시간 전"},
        {24 * 3600, "어제"},
        {2 * 86400, "그저께"},
        {3 * 86400, "3일 전"},
        {7 * 86400, "지난주"},
        {15 * 86400, "2주 전"},
        {40 * 86400, "지난달"},
        {100 * 86400, "3개월 전"},
        {400 * 86400, "작년"},
        {-3600, "1시간 후"},
    };
    for (const AgeCase& c : cases)
        EXPECT_EQ(RelativeDate::text(now.adding(-c.secondsAgo), now, "ko", "UTC"), c.korean) << c.secondsAgo;
}

TEST(RelativeDate, DaysFollowTheCalendarOfTheTimeZone) {
    // 00:30 in Seoul: an hour back is the evening before, still "an hour ago"; 25 hours is yesterday.
    const Date now{819806400 + 12 * 3600 + 30 * 60 - 9 * 3600};
    EXPECT_EQ(RelativeDate::text(now.adding(-3600), now, "ko", "Asia/Seoul"), "1시간 전");
    EXPECT_EQ(RelativeDate::text(now.adding(-25 * 3600), now, "ko", "Asia/Seoul"), "어제");
    EXPECT_EQ(RelativeDate::text(now.adding(-3600), now, "en", "UTC"), "1 hour ago");
}

}  // namespace
