#pragma once
// The sound server's sources as a recording's microphone list: every source with its name (the
// stable id), its description (what the pickers show) and whether it is the monitor of an output,
// which mirrors what is played and is no microphone. Asked over libpulse; PipeWire answers the
// same protocol. Nothing here ever spawns a server.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace capture::platform {

struct PulseSource {
    std::string name;
    std::string description;
    bool monitor = false;
    int channels = 0;

    friend bool operator==(const PulseSource&, const PulseSource&) = default;
};

struct PulseSourceList {
    bool reached = false;              // the server answered
    bool denied = false;               // the server refused this client access
    bool timedOut = false;             // a server was there but did not answer in time
    std::string error;                 // libpulse's text when not reached
    std::vector<PulseSource> sources;  // in the server's order, monitors included
    std::string defaultSource;         // the server's default source name, possibly a monitor

    // The sources that are microphones, in order.
    std::vector<PulseSource> inputs() const;

    // Connects, lists and disconnects; returns within about `timeout`. Thread: any (each call has
    // its own main loop).
    static PulseSourceList take(std::chrono::milliseconds timeout);
};

// Keeps a list current: one connection that lists the sources and then follows the server's
// source and server events. `onChange` gets the whole list after connecting and after every
// change, on the watch's own thread; when the server goes away it gets an unreached list and the
// watch connects again every two seconds.
class PulseSourceWatch {
public:
    using Handler = std::function<void(const PulseSourceList&)>;
    explicit PulseSourceWatch(Handler onChange);
    ~PulseSourceWatch();  // disconnects; no call of the handler runs or follows after it returns
    PulseSourceWatch(const PulseSourceWatch&) = delete;
    PulseSourceWatch& operator=(const PulseSourceWatch&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace capture::platform
