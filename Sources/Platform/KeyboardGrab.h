#pragma once
// Taking the whole keyboard for one of our windows while a selection is on the screen. Overlays are
// override-redirect windows, which the window manager never focuses, so their keys only arrive
// while the keyboard is grabbed for them. Tests substitute a recording fake.

#include <cstdint>

namespace capture::platform {

class KeyboardGrab {
public:
    virtual ~KeyboardGrab() = default;
    // Sends every key to `window` until release(); false when the server refused (another client
    // holds the keyboard, or the window is not viewable yet). A second grab moves the first.
    virtual bool grab(uint64_t window) = 0;
    // Gives the keyboard back; harmless without a grab.
    virtual void release() = 0;
    virtual bool held() const = 0;
};

}  // namespace capture::platform
