#include "CaptureCore/Recording/PauseTimeline.h"

namespace capture {

void PauseTimeline::pause(MediaTime t) {
    if (!t.isNumeric()) return;
    if (!intervals_.empty()) {
        const Interval& last = intervals_.back();
        if (!last.end) return;
        if (t < *last.end) return;
    }
    intervals_.push_back({t, std::nullopt});
}

void PauseTimeline::resume(MediaTime t) {
    if (!t.isNumeric()) return;
    if (intervals_.empty() || intervals_.back().end) return;
    Interval& open = intervals_.back();
    open.end = open.start >= t ? open.start : t;
}

MediaTime PauseTimeline::pausedDuration(MediaTime before) const {
    MediaTime total = MediaTime::nanoseconds(0);
    for (const Interval& interval : intervals_)
        if (interval.end && *interval.end <= before) total = total + (*interval.end - interval.start);
    return total;
}

std::optional<MediaTime> PauseTimeline::adjusted(MediaTime t) const {
    if (!t.isNumeric()) return std::nullopt;
    for (const Interval& interval : intervals_) {
        if (t < interval.start) continue;
        if (!interval.end) return std::nullopt;
        if (t < *interval.end) return std::nullopt;
    }
    return t - pausedDuration(t);
}

bool MonotonicGate::accepts(MediaTime t) const {
    if (!t.isNumeric()) return false;
    if (!last_) return true;
    return t > *last_;
}

}  // namespace capture
