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

#include "CaptureCore/Recording/RecordingOverlayModels.h"
#include "CaptureCore/Shared/Geometry.h"

struct _XDisplay;

namespace capture::platform {

struct InputEvents {
    // A mouse button went down; the pointer in root-window pixels.
    std::function<void(Point pixel)> pressed;
    // A mouse button went up; whether another one is still held.
    std::function<void(bool anyHeld)> released;
    // A key went down: its position code (the key table's), the character its key bears without
    // modifiers (printable ASCII only), the modifiers held and whether it is an auto-repeat.
    std::function<void(uint16_t keyCode, std::optional<std::string> characters, KeyModifiers modifiers,
                       bool isRepeat)>
        key;
    // One pointer reading of the sampler; root-window pixels, whether any button is held.
    std::function<void(Point pixel, bool down)> sampled;
};

class X11InputMonitor {
public:
    struct Options {
        bool buttons = false;  // watch mouse buttons
        bool keys = false;     // watch key strokes
        double sampleInterval = 1.0 / 30;  // seconds; 0 or less: no sampler
    };

    // `display` empty: $DISPLAY.
    explicit X11InputMonitor(std::string display = {});
    ~X11InputMonitor();  // stops
    X11InputMonitor(const X11InputMonitor&) = delete;
    X11InputMonitor& operator=(const X11InputMonitor&) = delete;

    // Stops what runs, then opens the connection, subscribes and starts the thread. False when
    // the display cannot be opened, or buttons or keys are asked for and the server has no
    // XInput 2; nothing runs then.
    bool start(Options options, InputEvents events);
    // Unsubscribes and waits for the thread. Thread: not a callback.
    void stop();
    bool running() const { return thread_.joinable(); }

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
