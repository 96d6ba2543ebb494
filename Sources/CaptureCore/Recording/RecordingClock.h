#pragma once
// The elapsed time of a recording: the seconds of the stretches already recorded plus, while a
// stretch runs, the time since it began. Times are the system's uptime in seconds, so a change of
// the wall clock never moves a recording's time. Counted apart from the media clock: this is what
// the recording bar and the tray show, not what the movie holds.
//
// Thread: main (owned by the recording controller).

#include <optional>
#include <string>

namespace capture {

struct RecordingClock {
    double accumulated = 0;              // seconds of the finished stretches
    std::optional<double> runningSince;  // uptime when the current stretch began; none while paused

    bool isRunning() const { return runningSince.has_value(); }

    // A new count running from `uptime`.
    void start(double uptime);
    // Freezes the count; a pause time before the stretch's start adds nothing. Nothing while stopped.
    void pause(double uptime);
    // Runs on from `uptime`; while already running the earlier start stays.
    void resume(double uptime);
    void reset();

    // The elapsed seconds at `uptime`; a time before the running stretch began adds nothing.
    double elapsed(double uptime) const;

    // Whole seconds as "mm:ss" below an hour and "h:mm:ss" from an hour on; a negative or
    // non-finite time reads as 0.
    static std::string format(double seconds);

    friend bool operator==(const RecordingClock&, const RecordingClock&) = default;
};

}  // namespace capture
