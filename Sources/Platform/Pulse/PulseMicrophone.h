#pragma once
// One recording stream from a sound-server source: 32-bit float samples at 48 kHz, interleaved, in
// the source's own channel count, each buffer stamped with the CLOCK_MONOTONIC time at which its
// first frame was captured (libavdevice's pulse input stamps with the wall clock, which a clock
// change would move).
//
// Buffers arrive on the stream's own thread, in one AudioSample that is reused: its storage is
// reserved at the start, so the path from the server to the handler allocates nothing per buffer.
// A handler keeps what it needs by copying it.
//
// Usage: auto mic = PulseMicrophone::open(name, {onBuffer, onEnded}); … mic.reset();

#include <functional>
#include <memory>
#include <string>

#include "CaptureCore/Recording/RecordingSamples.h"

namespace capture::platform {

class PulseMicrophone {
public:
    struct Handlers {
        // Thread: the stream's. Must not destroy the microphone.
        std::function<void(const AudioSample&)> onBuffer;
        // Thread: the stream's; at most once, never after destruction began. The source went away
        // (unplugged, the server stopped) or the server ended the stream; libpulse's text.
        std::function<void(const std::string& reason)> onEnded;
    };

    // Connects and starts recording from the source named `source`, waiting at most a few seconds
    // for the server. Throws CaptureDeviceError::noMicrophone when there is no such source, and
    // CaptureDeviceFailure (libpulse's text; permission() for an access refusal) for every other
    // failure. Thread: any but the stream's.
    static std::unique_ptr<PulseMicrophone> open(const std::string& source, Handlers handlers);

    // Stops the stream and waits for its thread. Thread: any but the stream's.
    ~PulseMicrophone();
    PulseMicrophone(const PulseMicrophone&) = delete;
    PulseMicrophone& operator=(const PulseMicrophone&) = delete;

    int channels() const;

    struct State;

private:
    explicit PulseMicrophone(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace capture::platform
