#pragma once
// How long ago (or how far ahead) a moment is, in words of the user's language: "방금", "5분 전",
// "어제", "지난주", "3개월 전". The largest calendar unit that has passed in the local time zone
// is chosen (seconds, minutes, hours, days, weeks, months, years) and ICU's relative date
// formatter writes it, with named forms where the language has them and whole-word units.
//
// Pure but for ICU's data; thread: any.
//
//   std::string age = RelativeDate::text(record.item.created, clock.now());   // "2시간 전"

#include <string>

#include "CaptureCore/Shared/Date.h"

namespace capture::RelativeDate {

// `locale` is an ICU locale name ("ko", "en_US"); empty means the process's default locale.
// `timeZone` is an Olson id; empty means the system zone.
std::string text(Date date, Date now, const std::string& locale = "ko", const std::string& timeZone = {});

}  // namespace capture::RelativeDate
