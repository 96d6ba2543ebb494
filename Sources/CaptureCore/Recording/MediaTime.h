#pragma once
// A time on the host clock that stamps every captured sample: nanoseconds of CLOCK_MONOTONIC,
// or no time at all (a sample whose stamp could not be read). Screen frames, system audio, the
// microphone and the pointer path are all stamped on this clock, so one pause timeline can cut
// the same stretches out of each of them.
//
// Thread: any (a plain value).

#include <compare>
#include <cstdint>

namespace capture {

class MediaTime {
public:
    // No time: every comparison with it is false and arithmetic with it stays without a time.
    constexpr MediaTime() = default;

    static constexpr MediaTime invalid() { return MediaTime(); }
    static constexpr MediaTime nanoseconds(int64_t ns) { return MediaTime(ns); }
    // A non-finite or out-of-range number of seconds gives no time.
    static MediaTime seconds(double s);
    // CLOCK_MONOTONIC now.
    static MediaTime now();

    constexpr bool isNumeric() const { return valid_; }
    constexpr int64_t nanoseconds() const { return ns_; }
    // Not a number without a time.
    double seconds() const;

    // Saturating at the 64-bit range, which no recording comes near.
    friend MediaTime operator+(MediaTime a, MediaTime b);
    friend MediaTime operator-(MediaTime a, MediaTime b);

    // Equal when both lack a time or both hold the same one.
    friend constexpr bool operator==(MediaTime a, MediaTime b) {
        return a.valid_ == b.valid_ && (!a.valid_ || a.ns_ == b.ns_);
    }
    // Ordered only between two times; with a missing time every order test is false.
    friend constexpr bool operator<(MediaTime a, MediaTime b) { return a.valid_ && b.valid_ && a.ns_ < b.ns_; }
    friend constexpr bool operator>(MediaTime a, MediaTime b) { return b < a; }
    friend constexpr bool operator<=(MediaTime a, MediaTime b) { return a.valid_ && b.valid_ && a.ns_ <= b.ns_; }
    friend constexpr bool operator>=(MediaTime a, MediaTime b) { return b <= a; }

private:
    constexpr explicit MediaTime(int64_t ns) : ns_(ns), valid_(true) {}
    int64_t ns_ = 0;
    bool valid_ = false;
};

}  // namespace capture
