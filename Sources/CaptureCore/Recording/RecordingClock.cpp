#include "CaptureCore/Recording/RecordingClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace capture {

void RecordingClock::start(double uptime) {
    accumulated = 0;
    runningSince = uptime;
}

void RecordingClock::pause(double uptime) {
    if (!runningSince) return;
    accumulated += std::max(0.0, uptime - *runningSince);
    runningSince.reset();
}

void RecordingClock::resume(double uptime) {
    if (!runningSince) runningSince = uptime;
}

void RecordingClock::reset() {
    accumulated = 0;
    runningSince.reset();
}

double RecordingClock::elapsed(double uptime) const {
    if (!runningSince) return accumulated;
    return accumulated + std::max(0.0, uptime - *runningSince);
}

std::string RecordingClock::format(double seconds) {
    // Whole seconds only: the clock shows the seconds already completed. Far beyond any recording,
    // the value is held so the conversion stays defined.
    const double held = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e15) : 0;
    const int64_t whole = static_cast<int64_t>(std::floor(held));
    char text[32];
    if (whole < 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    return text;
}

}  // namespace capture
