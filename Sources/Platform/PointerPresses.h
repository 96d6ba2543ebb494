#pragma once
// Every left or right button press on the whole display, wherever it lands, without grabbing
// the pointer: the history panel hides when the user clicks into another program. The window
// system's implementation comes from WindowSystem.h (on X11, X11/X11PointerPresses.h).
//
//   auto presses = windowSystem::pointerPresses();
//   presses->start([](const std::vector<unsigned long>& windows) { ... });
//
// Thread: main (the callback runs on the thread whose event loop reads the connection).

#include <functional>
#include <vector>

namespace capture::platform {

class PointerPresses {
public:
    // Gets the windows under the pointer at the press, from the root's child down to the
    // deepest; empty when the pointer was over the bare root.
    using Pressed = std::function<void(const std::vector<unsigned long>& windows)>;
    virtual ~PointerPresses() = default;
    // False when the display offers no way to watch (no X11, no XInput 2); nothing is watched.
    virtual bool start(Pressed pressed) = 0;
    virtual void stop() = 0;
    virtual bool watching() const = 0;
};

}  // namespace capture::platform
