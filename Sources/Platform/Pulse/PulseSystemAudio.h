#pragma once
// Platform/Pulse: the sound server: its sources, the microphone, system audio.
// System audio from the sound server (PulseAudio, or PipeWire speaking its protocol): what the
// default output plays, read from that sink's monitor source as 48 kHz stereo floats. Each buffer
// is stamped on CLOCK_MONOTONIC when it is read, minus the latency the server reports for it, so
// it lines up with screen frames grabbed at the same moment. A source the user chose earlier is
// opened only when the server lists it now; a stored name is never handed on as an address.

#include <atomic>
#include <string>

#include "Platform/ScreenStream.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace capture::platform {

class PulseSystemAudio final : public SystemAudioSource {
public:
    // `preferredSource` empty: the default sink's monitor. `server` empty: the default server.
    explicit PulseSystemAudio(std::string preferredSource = {}, std::string server = {});
    ~PulseSystemAudio() override;  // stops
    PulseSystemAudio(const PulseSystemAudio&) = delete;
    PulseSystemAudio& operator=(const PulseSystemAudio&) = delete;

    // Connects, finds the source and starts reading; the sink and the stop handler are called on
    // the sound server's thread, which the handler must not stop from. Throws
    // RecordingStreamError::stoppedBySystem when the server, its default output or the source
    // cannot be had. Thread: any, once.
    void start(BufferSink sink, StopHandler stopped) override;
    // Thread: any but the sink's.
    void stop() override;

    // The source that start() opened. Thread: any after start().
    const std::string& sourceName() const { return source_; }

    struct Callbacks;

private:
    void teardown();
    // Thread: the sound server's.
    MediaTime stamp(MediaTime estimate, int64_t frames);

    std::string preferred_;
    std::string server_;
    std::string source_;
    BufferSink sink_;
    StopHandler stopped_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> reported_{false};
    MediaTime next_;  // where the next buffer starts on the host clock
};

}  // namespace capture::platform
