#pragma once
// Which source times a GIF samples and how long each frame shows, and the sink that hands frames
// on in order while folding the time of every frame that could not be made into its neighbour, so
// the GIF keeps its planned running time whatever fails.
//
// Thread: any (values; the sink belongs to the one thread that feeds it).

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"

namespace capture {

struct GIFPlan {
    static constexpr double defaultFPS = 15;
    static constexpr double maximumWidth = 960;
    static constexpr double tolerance = 0.02;  // how far a sampled frame may lie from its time
    // The longest GIF the system makes, in seconds of output (VideoFileError::tooLong beyond it):
    // longer ones grow past what a GIF is good for.
    static constexpr double maximumDuration = 30;

    double interval = 0;        // display time of one frame
    std::vector<double> times;  // source times, non-decreasing, never empty

    // A speed that is not a positive number counts as 1.
    GIFPlan(double start, double end, double speed, double fps);

    // Scaled down (never up) to the width; 0 × 0 for a source without area.
    static Size outputSize(Size source, double maximumWidth);

    friend bool operator==(const GIFPlan&, const GIFPlan&) = default;
};

template <class Frame>
class OrderedFrameSink {
public:
    // Called with each frame and its final delay, in order ("emit" is a macro in Qt code).
    using Emit = std::function<void(Frame, double delay)>;
    OrderedFrameSink(double interval, Emit onFrame) : interval_(interval), emit_(std::move(onFrame)) {}

    int next() const { return next_; }
    bool hasPending() const { return pending_.has_value(); }

    // A frame (or none, for one that failed) under its index; an index already passed or already
    // waiting is ignored, the first arrival wins.
    void receive(std::optional<Frame> frame, int index) {
        if (index < next_ || waiting_.count(index)) return;
        waiting_.emplace(index, std::move(frame));
        for (auto it = waiting_.find(next_); it != waiting_.end(); it = waiting_.find(next_)) {
            std::optional<Frame> f = std::move(it->second);
            waiting_.erase(it);
            ++next_;
            if (!f) {
                if (pending_)
                    pending_->second += interval_;
                else
                    leadingDelay_ += interval_;
                continue;
            }
            if (pending_) emit_(std::move(pending_->first), pending_->second);
            pending_.emplace(std::move(*f), interval_ + leadingDelay_);
            leadingDelay_ = 0;
        }
    }

    // Emits the frame held back for its final delay; false when there is none.
    bool finish() {
        if (!pending_) return false;
        emit_(std::move(pending_->first), pending_->second);
        pending_.reset();
        return true;
    }

private:
    double interval_;
    Emit emit_;
    int next_ = 0;
    std::map<int, std::optional<Frame>> waiting_;
    std::optional<std::pair<Frame, double>> pending_;
    double leadingDelay_ = 0;
};

}  // namespace capture
