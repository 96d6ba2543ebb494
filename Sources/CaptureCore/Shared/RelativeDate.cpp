#include "CaptureCore/Shared/RelativeDate.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace capture::RelativeDate {

namespace {

struct Step {
    UCalendarDateFields field;
    URelativeDateTimeUnit unit;
};

// Largest first: the first unit with a whole difference is the one shown.
constexpr Step kSteps[] = {
    {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
    {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
    {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
};

// Building the formatter and the calendar loads locale data; a card list asks many times a
// second, so each thread keeps the pair of the last locale and zone it used.
struct Formatting {
    std::string locale, zone;
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
};

Formatting* formatting(const std::string& locale, const std::string& timeZone) {
    thread_local Formatting cached;
    // ICU reads the system zone once per process, so keeping the calendar of the default zone
    // changes nothing.
    if (cached.formatter && cached.calendar && cached.locale == locale && cached.zone == timeZone)
        return &cached;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    if (!cached.formatter || cached.locale != locale) {
        auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
            where, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) return nullptr;
        cached.formatter = std::move(formatter);
    }
    icu::TimeZone* zone = timeZone.empty()
                              ? icu::TimeZone::createDefault()
                              : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone));
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, where, status));
    if (U_FAILURE(status) || !calendar) return nullptr;
    cached.calendar = std::move(calendar);
    cached.locale = locale;
    cached.zone = timeZone;
    return &cached;
}

}  // namespace

std::string text(Date date, Date now, const std::string& locale, const std::string& timeZone) {
    Formatting* f = formatting(locale, timeZone);
    if (!f) return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::Calendar* calendar = f->calendar.get();
    icu::RelativeDateTimeFormatter& formatter = *f->formatter;
    const UDate from = now.unixSeconds() * 1000.0;
    const UDate to = date.unixSeconds() * 1000.0;
    icu::UnicodeString out;
    if (std::isfinite(from) && std::isfinite(to)) {
        for (const Step& step : kSteps) {
            // fieldDifference moves the calendar towards `to` by whole units and answers how many.
            calendar->setTime(from, status);
            const int32_t amount = calendar->fieldDifference(to, step.field, status);
            if (U_FAILURE(status)) return {};
            if (amount != 0) {
                formatter.format(static_cast<double>(amount), step.unit, out, status);
                break;
            }
        }
        if (out.isEmpty()) {
            const double seconds = std::trunc(date.secondsSince(now));
            // Within a minute: "now" where the language names it, else the seconds.
            formatter.format(seconds, UDAT_REL_UNIT_SECOND, out, status);
        }
    }
    if (U_FAILURE(status)) return {};
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

}  // namespace capture::RelativeDate
