#pragma once
// The sound server's sources, asked over libpulse (PipeWire answers the same protocol). Monitor
// sources mirror an output and are no microphone, so they are counted apart.

#include <chrono>
#include <string>

namespace capture::platform {

struct PulseAudioSources {
    enum class Outcome { listed, unreachable, timedOut };
    Outcome outcome = Outcome::unreachable;
    int inputs = 0;  // sources that are not the monitor of a sink
    int monitors = 0;
    std::string error;  // libpulse's text when not listed

    // Connects (never spawning a server), lists, disconnects; returns within about `timeout`.
    // Safe on any thread: every call has its own main loop.
    static PulseAudioSources list(std::chrono::milliseconds timeout);
};

}  // namespace capture::platform
