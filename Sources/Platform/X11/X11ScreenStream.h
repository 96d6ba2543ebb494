#pragma once
// The screen stream on X11: one thread with its own server connection grabs the area (through
// MIT-SHM, our own windows rebuilt from the windows beneath) or the window's own XComposite pixmap
// at most once per frame interval, on ticks of CLOCK_MONOTONIC. The server's damage reports say
// which ticks saw a change; a tick without one sends nothing (the writer holds the last frame),
// except the first, which always sends. A window stream follows the window's moves and resizes
// and ends with RecordingStreamError::targetGone when the window is destroyed; an area stream ends
// so when no monitor holds its area any more.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ScreenStream.h"

namespace capture::platform {

class X11Display;
class X11Grabber;

class X11ScreenStream final : public ScreenStream {
public:
    // `displayName` empty: $DISPLAY. The connection is opened by start().
    explicit X11ScreenStream(ScreenStreamConfiguration configuration, std::string displayName = {});
    ~X11ScreenStream() override;  // stops
    X11ScreenStream(const X11ScreenStream&) = delete;
    X11ScreenStream& operator=(const X11ScreenStream&) = delete;

    void start(FrameSink sink, StopHandler stopped) override;
    void updateExcluded(std::vector<uint32_t> windows) override;
    void stop() override;

    // Thread: any.
    int64_t deliveredFrames() const { return delivered_.load(); }
    int64_t unchangedTicks() const { return unchanged_.load(); }

private:
    void run();
    // Reads the server's events; false when the stream has to end (the window was destroyed).
    bool drainEvents(bool& changed);
    bool regionTouchesArea(unsigned long region);
    // False once no monitor holds the whole area: its display was unplugged or changed.
    bool areaOnAMonitor();

    ScreenStreamConfiguration config_;
    std::string displayName_;
    FrameSink sink_;
    StopHandler stopped_;

    // The stream thread's own after start().
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<X11Grabber> grabber_;
    unsigned long damage_ = 0;
    unsigned long damageParts_ = 0;
    int damageEvent_ = -1;
    int fixesEvent_ = -1;
    unsigned long topLevel_ = 0;
    unsigned long client_ = 0;

    std::mutex excludedMutex_;
    std::vector<uint32_t> excluded_;
    bool excludedChanged_ = false;

    std::atomic<bool> stopping_{false};
    std::atomic<int64_t> delivered_{0};
    std::atomic<int64_t> unchanged_{0};
    std::thread thread_;
};

}  // namespace capture::platform
