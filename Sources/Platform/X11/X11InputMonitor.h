#pragma once
// Mouse buttons, key strokes and the pointer of the whole display while a recording runs, for the
// click rings, the key-stroke label and the mouse path. On X11 these are XInput2 raw events
// selected on the root window through a connection of our own, read on a thread of our own, so no
// other client loses an event, nothing is grabbed and the application's event loop is not
// touched. The same thread reads the pointer (XQueryPointer) at a fixed interval.
//
// Raw events carry no modifier state, and the server's state may already have moved on when an
// event is read (a quick Ctrl+A is over before we look), so the monitor follows which keys and
// buttons are down from the raw presses and releases themselves. Releases are selected for that
// alone; scroll-wheel "buttons" are not presses.
//
// Nothing is stored here: each key stroke is handed to `key` and forgotten.
//
//   X11InputMonitor monitor;
//   monitor.start({.buttons = true, .keys = false, .sampleInterval = 1.0 / 30}, events);
//   ...
//   monitor.stop();
//
// Thread: start and stop from one thread; every callback runs on the monitor's own thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "Platform/InputMonitor.h"

struct _XDisplay;

namespace capture::platform {

class X11InputMonitor final : public InputMonitor {
public:
    // `display` empty: $DISPLAY.
    explicit X11InputMonitor(std::string display = {});
    ~X11InputMonitor() override;  // stops
    X11InputMonitor(const X11InputMonitor&) = delete;
    X11InputMonitor& operator=(const X11InputMonitor&) = delete;

    // Stops what runs, then opens the connection, subscribes and starts the thread. False when
    // the display cannot be opened, or buttons or keys are asked for and the server has no
    // XInput 2; nothing runs then.
    bool start(Options options, InputEvents events) override;
    // Unsubscribes and waits for the thread. Thread: not a callback.
    void stop() override;
    bool running() const override { return thread_.joinable(); }

private:
    void run();

    std::string name_;
    Options options_;
    InputEvents events_;
    _XDisplay* display_ = nullptr;
    int opcode_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace capture::platform
