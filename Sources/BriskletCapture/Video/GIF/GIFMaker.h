#pragma once
// A GIF made from a movie: frames sampled at a fixed rate over a time range (the plan), each
// decoded in one forward pass, scaled to at most the maximum width, handed on in order by the
// sink (a frame that cannot be made lends its time to its neighbour) and written to the file as
// it comes. The GIF recording and the video editor's GIF export both go through here.
//
// Thread: any but the UI thread; blocks until the file is complete.

#include <atomic>
#include <functional>
#include <optional>

#include "CaptureCore/Recording/GIFPlan.h"
#include "CaptureCore/Recording/VideoTreatment.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app::GIFMaker {

struct Request {
    Url movie;
    double start = 0;
    double end = 0;
    double speed = 1;
    double fps = GIFPlan::defaultFPS;
    double maximumWidth = GIFPlan::maximumWidth;
    // Laid over each frame at its source time, at the movie's own size, before the frame is
    // scaled down (the video editor's zoom, backdrop and caption); none for a plain GIF.
    std::optional<VideoTreatment> treatment;
    // Clockwise degrees (0, 90, 180, 270) that turn the stored picture upright, from the movie's
    // display matrix (VideoSource::rotation); the GIF is made upright at the displayed size.
    int rotation = 0;
};

// The finished GIF in a new working file. `progress` gets fractions 0…1, at most one per 2 %
// and always the final 1, on this thread. Throws VideoFileError::empty when no frame could be
// made, VideoFileError::unsupported for a file that is no movie, CancellationError once `cancel`
// is set; no working file is left behind then.
Url make(const Request& request, const std::function<void(double)>& progress = {},
         const std::atomic<bool>* cancel = nullptr);

}  // namespace capture::app::GIFMaker
