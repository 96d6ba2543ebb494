#pragma once
// The bookkeeping that lets a recording pause without stopping its capture stream. The stream
// keeps delivering samples while paused; the writer asks the timeline whether a sample lies inside
// a pause and, if not, how far to move it back so the movie has no gaps. The pointer path is cut
// and shifted by the same timeline, so movie, tracks and path share one time base. A gate per
// writer input keeps the written times strictly increasing.
//
// Thread: any, but neither type locks: the writer's timeline is shared between the main thread
// (pause, resume) and the writer's queue (every sample) under the writer's own lock; each gate
// belongs to the writer's queue alone.

#include <optional>
#include <vector>

#include "CaptureCore/Recording/MediaTime.h"

namespace capture {

class PauseTimeline {
public:
    struct Interval {
        MediaTime start;
        std::optional<MediaTime> end;  // none while the pause is still open
        friend bool operator==(const Interval&, const Interval&) = default;
    };

    // In the order made; never overlapping; at most the last one open; every end ≥ its start.
    const std::vector<Interval>& intervals() const { return intervals_; }
    bool isPaused() const { return !intervals_.empty() && !intervals_.back().end; }

    // Opens a pause at `t`. Ignored for a time that is not a number, while a pause is open, and
    // before the end of the last pause (a pause never begins inside or before an earlier one).
    void pause(MediaTime t);
    // Closes the open pause at `t`, or at its start when `t` is earlier (an empty pause). Ignored
    // for a time that is not a number and when no pause is open.
    void resume(MediaTime t);

    // The length of the closed pauses that ended at or before `t`.
    MediaTime pausedDuration(MediaTime before) const;
    // `t` moved back by the pauses before it; none for a time that is not a number or lies inside
    // a pause (from the instant it began, up to but not including the instant it ended, or any
    // time after the start of a pause still open).
    std::optional<MediaTime> adjusted(MediaTime t) const;

    friend bool operator==(const PauseTimeline&, const PauseTimeline&) = default;

private:
    std::vector<Interval> intervals_;
};

class MonotonicGate {
public:
    // A time that is not a number never passes; after the first, only a strictly later one does.
    bool accepts(MediaTime t) const;
    void accept(MediaTime t) { last_ = t; }
    const std::optional<MediaTime>& last() const { return last_; }

private:
    std::optional<MediaTime> last_;
};

}  // namespace capture
