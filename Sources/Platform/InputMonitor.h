#pragma once
// Mouse buttons, key strokes and the pointer of the whole display while a recording runs, for the
// click rings, the key-stroke label and the mouse path, without grabbing anything. The window
// system's implementation comes from WindowSystem.h (on X11, X11/X11InputMonitor.h). Nothing is
// stored: each key stroke is handed to `key` and forgotten.
//
// Thread: start and stop from one thread; every callback runs on the monitor's own thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CaptureCore/Recording/RecordingOverlayModels.h"
#include "CaptureCore/Shared/Geometry.h"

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

class InputMonitor {
public:
    struct Options {
        bool buttons = false;  // watch mouse buttons
        bool keys = false;     // watch key strokes
        double sampleInterval = 1.0 / 30;  // seconds; 0 or less: no sampler
    };

    virtual ~InputMonitor() = default;
    // Stops what runs, then starts watching what `options` asks for. False when the display
    // cannot be watched that way; nothing runs then.
    virtual bool start(Options options, InputEvents events) = 0;
    // Stops watching and waits until no callback runs. Thread: not a callback.
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

}  // namespace capture::platform
