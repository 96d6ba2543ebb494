#pragma once
// The elapsed time of a recording: the seconds of the stretches already recorded plus, while a
// stretch runs, the time since it began. Times are the system's uptime in seconds, so a change of
// the wall clock never moves a recording's time.

#include <optional>
#include <string>

namespace capture {

struct RecordingClock {
    double accumulated = 0;              // seconds of the finished stretches
    std::optional<double> runningSince;  // uptime when the current stretch began; none while paused

    // The elapsed seconds at `uptime`; never below 0.
    double elapsed(double uptime) const;

    // Whole seconds as "mm:ss" below an hour and "h:mm:ss" from an hour on; a negative or
    // non-finite time reads as 0.
    static std::string format(double seconds);

    friend bool operator==(const RecordingClock&, const RecordingClock&) = default;
};

}  // namespace capture
