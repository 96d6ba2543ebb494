#pragma once
// The geometry and the pointer gestures of the video editor's trim timeline, free of Qt so the
// arithmetic is tested by itself: where a time lies on the track, the ruler's ticks and labels,
// which handle a press belongs to, and the drag that turns pointer moves into trim and scrub
// reports. VideoTimelineView paints this layout and feeds it the pointer events.
//
// Thread: main (plain values; the widget that owns them lives on the main thread).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace capture::app {

struct VideoTimelineLayout {
    enum class Handle { start, end };

    static constexpr double handleWidth = 11;
    static constexpr double rulerHeight = 16;
    static constexpr double stripHeight = 46;
    static constexpr double height = rulerHeight + stripHeight;
    // A handle takes presses this far around its rectangle.
    static constexpr double handleSlop = 4;

    double width = 0;  // as offered to the view
    double duration = 0;

    // The offered width less a handle's width at each end, at least 1.
    double trackWidth() const;
    // Where a time lies: the track's left end for a duration of 0 or less.
    double x(double time) const;
    // The time under a pointer at `x`, held to 0…duration.
    double time(double x) const;

    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        bool contains(double px, double py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
    };
    // The start handle's right edge is at the start's x, the end handle's left edge at the end's:
    // they flank the kept part.
    Rect handleRect(Handle handle, double trimStart, double trimEnd) const;
    // The end handle is drawn over the start handle, so it wins where their margins overlap.
    std::optional<Handle> handleAt(double px, double py, double trimStart, double trimEnd) const;
    // Where the drag label of a handle is centred: on the handle, kept 24 from either edge.
    double dragLabelCentre(Handle handle, double trimStart, double trimEnd) const;

    struct Tick {
        double time = 0;
        double x = 0;       // the tick's left edge
        double labelX = 0;  // the label's left edge, kept inside the view
        std::string label;
    };
    // At most max(2, ⌊track width / 70⌋) ticks wanted; none for a duration of 0 or less.
    int maximumTicks() const;
    std::vector<Tick> rulerTicks() const;
    // "0.5" below a one-second step, else "10s" up to a minute and "1:30" beyond.
    static std::string tickLabel(double time, double step);
};

// One pointer gesture on the timeline, from press to release. A press on a handle (or its
// margin) drags that handle; anywhere else it scrubs. Every update reports with `ended` false,
// the release exactly once with `ended` true. A handle drag counts from the edge's value when it
// began, so updates never accumulate.
class VideoTimelineDrag {
public:
    using Handle = VideoTimelineLayout::Handle;
    std::function<void(double time, bool ended)> onScrub;
    std::function<void(Handle handle, double time, bool ended)> onTrim;

    // `trimStart` and `trimEnd` are the values shown now; the layout is the view's at this moment.
    void press(const VideoTimelineLayout& layout, double x, double y, double trimStart, double trimEnd);
    void move(const VideoTimelineLayout& layout, double x, double trimStart, double trimEnd);
    void release(const VideoTimelineLayout& layout, double x, double trimStart, double trimEnd);
    // The view lost the pointer without a release (a popup, the window hiding): the drag ends
    // where it was last reported.
    void cancel(const VideoTimelineLayout& layout, double trimStart, double trimEnd);

    bool isActive() const { return active_; }
    std::optional<Handle> activeHandle() const { return handle_ ? std::optional<Handle>(*handle_) : std::nullopt; }
    std::optional<double> dragOrigin() const { return origin_; }

private:
    void report(const VideoTimelineLayout& layout, double x, double trimStart, double trimEnd, bool ended);

    bool active_ = false;
    std::optional<Handle> handle_;  // none: scrubbing
    std::optional<double> origin_;
    double pressX_ = 0;
    double lastX_ = 0;
};

}  // namespace capture::app
