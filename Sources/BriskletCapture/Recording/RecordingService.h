#pragma once
// What the application shell needs of the recording controller.

#include <functional>
#include <string>

#include "CaptureCore/Recording/RecordingClock.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

enum class RecordingState { idle, preparing, recording, paused, saving };

class RecordingService {
public:
    virtual ~RecordingService() = default;

    virtual RecordingState state() const = 0;
    // Starts the recording a record command asks for; ignored unless idle.
    virtual void start(const std::string& commandId) = 0;
    // Prepares a recording of a region; false when not idle or the screen cannot be read.
    virtual bool start(const Rect& region, bool gif) = 0;
    // Finishes a running or paused recording.
    virtual void stop() = 0;
    // Recording becomes paused and paused becomes recording; other states are left alone.
    virtual void flipPause() = 0;
    // Discards the take and starts again (asking first after a few seconds).
    virtual void restart() = 0;
    // Deletes the take (asking first after a few seconds).
    virtual void deleteRecording() = 0;
    // One of the controller's confirmation alerts is open: pause requests are ignored meanwhile.
    virtual bool confirming() const = 0;
    // The elapsed time of the current take.
    virtual RecordingClock clock() const = 0;
    // The status item's text: the elapsed time ("❚❚ " in front while paused); empty when not
    // recording or paused, or when the recording preferences hide the time.
    virtual std::string menuBarTitle() const = 0;

    // Set by the delegate: the recording toolbar's screenshot of its region.
    std::function<void(const Rect& region)> onScreenshotRegion;
    // Set by the delegate: called on every state change.
    std::function<void()> onStateChange;
};

}  // namespace capture::app
