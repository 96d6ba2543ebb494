#pragma once
// What a recording needs of the window system's live picture: a stream of frames of one screen
// area or one window at a chosen rate, with or without the pointer, and with our own windows left
// out, and a stream of the sound the desktop plays. Both stamp every sample on CLOCK_MONOTONIC, so
// the writer can lay them on one timeline with the microphone.
//
// Usage: fill a configuration, make the stream, start() it with a sink and a stop handler, call
// updateExcluded() whenever our own windows appear, and stop() it when the recording ends.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Recording/RecordingSamples.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::platform {

struct ScreenStreamConfiguration {
    enum class Kind { area, window };
    Kind kind = Kind::area;
    Rect pixels;          // area: window-system pixels, origin at the top-left of the root window
    uint32_t window = 0;  // window: the application's window or its top-level
    int fps = 30;         // frames are never delivered faster than this
    bool showsCursor = false;
    // Windows (ids or their top-levels) whose pixels never appear in an area stream: the area they
    // cover is rebuilt from the windows beneath.
    std::vector<uint32_t> excluded;
    // Our own top-level windows shown now, asked at every grab on the stream's thread after the
    // windows on the screen are listed; their pixels never appear either. A window is named here
    // before it is mapped, so one that shows in the list is never missed.
    std::function<std::vector<uint32_t>()> ownWindows;
    // The window ids our own connection to the X server makes (its resource base and mask): every
    // unmanaged top-level among them (a panel, a tool tip, a menu) is ours and chrome, and is left
    // out as well. Qt may make such a window's native window anew just before it maps it.
    struct ClientIds {
        uint32_t base = 0, mask = 0;
    };
    std::optional<ClientIds> ownClient;
    // Asked at every tick on the stream's thread: while it holds, the tick delivers a frame even
    // though nothing on screen changed, since what is drawn over the frames (a click's ring, a
    // key's label) moves with time on its own.
    std::function<bool()> wantsFrame;
    // A tick with nothing new (or a window with no pixels for now) hands the sink a sample with no
    // image at that tick's time, so the consumer can keep the recording's steady rate without a
    // grab: it comes in order with the frames, after every frame of an earlier tick.
    bool marksStillTicks = false;
};

class ScreenStream {
public:
    // A frame at the source's own pixel size; the writer fits it to the movie.
    using FrameSink = std::function<void(VideoSample)>;
    // Called once when the stream ends by itself (never after stop()); RecordingStreamError.
    using StopHandler = std::function<void(std::exception_ptr)>;

    virtual ~ScreenStream() = default;
    // Starts delivering on the stream's own thread. Throws RecordingStreamError::targetGone when
    // the target cannot be read. Thread: any, once.
    virtual void start(FrameSink sink, StopHandler stopped) = 0;
    // The windows to leave out from the next frame on. Thread: any.
    virtual void updateExcluded(std::vector<uint32_t> windows) = 0;
    // Ends delivery and waits for the thread; no sink call follows. Thread: any but the sink's.
    virtual void stop() = 0;
};

// The sound the desktop plays, as 48 kHz stereo float buffers.
class SystemAudioSource {
public:
    // Thread: the source's own.
    using BufferSink = std::function<void(AudioSample)>;
    using StopHandler = std::function<void(std::exception_ptr)>;

    virtual ~SystemAudioSource() = default;
    // Throws RecordingStreamError::stoppedBySystem when the sound server cannot be reached.
    virtual void start(BufferSink sink, StopHandler stopped) = 0;
    virtual void stop() = 0;
};

}  // namespace capture::platform
