#include "CaptureCore/Recording/MediaTime.h"

#include <time.h>

#include <cmath>
#include <limits>

namespace capture {

namespace {
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
}  // namespace

MediaTime MediaTime::seconds(double s) {
    if (!std::isfinite(s)) return invalid();
    const double ns = std::round(s * 1e9);
    // 2^63 is exactly representable; anything at or past it does not fit.
    if (ns >= 9223372036854775808.0 || ns < -9223372036854775808.0) return invalid();
    return nanoseconds(static_cast<int64_t>(ns));
}

MediaTime MediaTime::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return nanoseconds(int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec);
}

double MediaTime::seconds() const {
    if (!valid_) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(ns_) / 1e9;
}

MediaTime operator+(MediaTime a, MediaTime b) {
    if (!a.valid_ || !b.valid_) return MediaTime::invalid();
    int64_t out;
    if (__builtin_add_overflow(a.ns_, b.ns_, &out)) out = b.ns_ > 0 ? kMax : kMin;
    return MediaTime::nanoseconds(out);
}

MediaTime operator-(MediaTime a, MediaTime b) {
    if (!a.valid_ || !b.valid_) return MediaTime::invalid();
    int64_t out;
    if (__builtin_sub_overflow(a.ns_, b.ns_, &out)) out = b.ns_ < 0 ? kMax : kMin;
    return MediaTime::nanoseconds(out);
}

}  // namespace capture
