#include "BriskletCapture/Video/VideoTimelineLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CaptureCore/Recording/VideoExportSettings.h"

namespace capture::app {

double VideoTimelineLayout::trackWidth() const {
    return std::max(1.0, width - 2 * handleWidth);
}

double VideoTimelineLayout::x(double t) const {
    if (!(duration > 0)) return handleWidth;
    return handleWidth + trackWidth() * (t / duration);
}

double VideoTimelineLayout::time(double px) const {
    if (!(duration > 0)) return 0;
    const double t = (px - handleWidth) / trackWidth() * duration;
    return std::clamp(std::isfinite(t) ? t : 0.0, 0.0, duration);
}

VideoTimelineLayout::Rect VideoTimelineLayout::handleRect(Handle handle, double trimStart, double trimEnd) const {
    if (handle == Handle::start) return {x(trimStart) - handleWidth, rulerHeight, handleWidth, stripHeight};
    return {x(trimEnd), rulerHeight, handleWidth, stripHeight};
}

std::optional<VideoTimelineLayout::Handle> VideoTimelineLayout::handleAt(double px, double py, double trimStart,
                                                                          double trimEnd) const {
    for (Handle h : {Handle::end, Handle::start}) {
        Rect r = handleRect(h, trimStart, trimEnd);
        r = {r.x - handleSlop, r.y - handleSlop, r.width + 2 * handleSlop, r.height + 2 * handleSlop};
        if (r.contains(px, py)) return h;
    }
    return std::nullopt;
}

double VideoTimelineLayout::dragLabelCentre(Handle handle, double trimStart, double trimEnd) const {
    const double centre = handle == Handle::start ? x(trimStart) - handleWidth / 2 : x(trimEnd) + handleWidth / 2;
    // On a view narrower than 48 the upper bound would fall below the lower one.
    return std::max(24.0, std::min(centre, width - 24));
}

int VideoTimelineLayout::maximumTicks() const {
    return std::max(2, static_cast<int>(std::floor(trackWidth() / 70)));
}

std::string VideoTimelineLayout::tickLabel(double t, double step) {
    char out[32];
    if (step < 1) {
        std::snprintf(out, sizeof out, "%.1f", t);
        return out;
    }
    const long long s = std::llround(t);
    if (s < 60)
        std::snprintf(out, sizeof out, "%llds", s);
    else
        std::snprintf(out, sizeof out, "%lld:%02lld", s / 60, s % 60);
    return out;
}

std::vector<VideoTimelineLayout::Tick> VideoTimelineLayout::rulerTicks() const {
    std::vector<Tick> ticks;
    if (!(duration > 0) || !std::isfinite(duration)) return ticks;
    const double step = VideoEditorSupport::rulerStep(duration, maximumTicks());
    const double labelLimit = std::max(0.0, width - 28);
    // Multiplying the index, not adding the step, keeps 0.1 steps from drifting past the end.
    for (long long i = 0;; ++i) {
        const double t = double(i) * step;
        if (t > duration + 0.0001) break;
        Tick tick;
        tick.time = t;
        tick.x = x(t);
        tick.labelX = std::clamp(tick.x + 2, 0.0, labelLimit);
        tick.label = tickLabel(t, step);
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

// MARK: the gesture

void VideoTimelineDrag::press(const VideoTimelineLayout& layout, double x, double y, double trimStart,
                              double trimEnd) {
    if (active_) return;
    active_ = true;
    pressX_ = lastX_ = x;
    handle_ = layout.handleAt(x, y, trimStart, trimEnd);
    origin_.reset();
    report(layout, x, trimStart, trimEnd, false);
}

void VideoTimelineDrag::move(const VideoTimelineLayout& layout, double x, double trimStart, double trimEnd) {
    if (!active_) return;
    lastX_ = x;
    report(layout, x, trimStart, trimEnd, false);
}

void VideoTimelineDrag::release(const VideoTimelineLayout& layout, double x, double trimStart, double trimEnd) {
    if (!active_) return;
    lastX_ = x;
    report(layout, x, trimStart, trimEnd, true);
}

void VideoTimelineDrag::cancel(const VideoTimelineLayout& layout, double trimStart, double trimEnd) {
    if (!active_) return;
    report(layout, lastX_, trimStart, trimEnd, true);
}

void VideoTimelineDrag::report(const VideoTimelineLayout& layout, double x, double trimStart, double trimEnd,
                               bool ended) {
    if (!handle_) {
        if (ended) active_ = false;
        if (onScrub) onScrub(layout.time(x), ended);
        return;
    }
    const Handle handle = *handle_;
    if (!origin_) origin_ = handle == Handle::start ? trimStart : trimEnd;
    const double origin = *origin_;
    const double time = origin + (x - pressX_) / layout.trackWidth() * layout.duration;
    if (ended) {
        // Cleared before the report, so a caller that reads the drag from its closure sees it ended.
        active_ = false;
        handle_.reset();
        origin_.reset();
    }
    if (onTrim) onTrim(handle, time, ended);
}

}  // namespace capture::app
