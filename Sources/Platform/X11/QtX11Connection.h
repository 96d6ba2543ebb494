#pragma once
// Qt's own X11 connection, for the code that must act on the very windows Qt made (their hints,
// shapes and grabs) in the order Qt's requests reach the server. The screen code's separate
// connections are X11Display. Thread: main (Qt's connection belongs to its thread).

#include <cstdint>
#include <optional>

struct _XDisplay;

namespace capture::platform {

// The display of the running Qt application on the xcb platform; null under any other platform
// (offscreen in the tests, a Wayland session) or before the application exists.
_XDisplay* x11Display();

// Whether an X11 window is mapped and viewable (all its ancestors mapped); nothing when the
// application does not run on X11.
std::optional<bool> x11WindowViewable(uint64_t window);
// Waits until the server has handled every request Qt's connection sent (a window's map among
// them); false when the application does not run on X11.
bool x11WaitForServer();

}  // namespace capture::platform
