#pragma once
// What the application shell needs of the capture controller. The delegate creates it on first
// use and fills its callbacks; until then they answer "no".

#include <functional>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

class CaptureService {
public:
    virtual ~CaptureService() = default;

    // Takes a screenshot of a global rectangle and publishes it like any other capture.
    virtual void shoot(const Rect& rect) = 0;

    // Whether an upload target is set up; asked before the toolbar offers upload.
    std::function<bool()> canUpload = [] { return false; };
    // Hands a region to the recording engine (as a GIF when asked); false when it did not take it.
    std::function<bool(const Rect& region, bool gif)> startRecordingRegion;
    // Starts a scrolling capture of a region; false when it did not start.
    std::function<bool(const Rect& region)> startScrollRegion;
};

}  // namespace capture::app
