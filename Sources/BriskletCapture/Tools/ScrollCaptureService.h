#pragma once
// What the application shell needs of the scrolling capture.

#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

class ScrollCaptureService {
public:
    virtual ~ScrollCaptureService() = default;
    // Checks screen access, lets the user choose a region and starts on it.
    virtual void begin() = 0;
    // Starts a scrolling capture of a global rectangle; false when it did not start.
    virtual bool begin(const Rect& region) = 0;
};

}  // namespace capture::app
