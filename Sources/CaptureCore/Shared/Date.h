#pragma once
// A point in time as seconds since 2001-01-01 00:00:00 UTC, the reference date every stored
// date of the system is written against.

#include <compare>
#include <cstdint>

namespace capture {

inline constexpr double kUnixToReferenceSeconds = 978307200.0;

struct Date {
    double secondsSinceReferenceDate = 0;

    static Date fromUnixSeconds(double s) { return Date{s - kUnixToReferenceSeconds}; }
    // The wall clock; code that needs "now" takes a Clock so tests can fix it.
    static Date systemNow();
    double unixSeconds() const { return secondsSinceReferenceDate + kUnixToReferenceSeconds; }
    Date adding(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }
    double secondsSince(Date other) const { return secondsSinceReferenceDate - other.secondsSinceReferenceDate; }

    friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace capture
