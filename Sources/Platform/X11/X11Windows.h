#pragma once
// The windows on an X11 screen as the capture code sees them: the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING) front to back, each with its title (_NET_WM_NAME, else WM_NAME),
// application (WM_CLASS), process (_NET_WM_PID on this machine), kind (_NET_WM_WINDOW_TYPE) and
// the frame that holds it; then the viewable override-redirect windows, which no manager lists.

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/ScreenService.h"

namespace capture::platform {

class X11Display;

namespace X11Windows {

// Throws CaptureFileError::noAvailableContent when the root window cannot be read.
std::vector<WindowInfo> list(X11Display& display);
// _NET_ACTIVE_WINDOW with its _NET_WM_PID and whether it runs on this machine; none when unset.
std::optional<ActiveWindow> active(X11Display& display);
// The child of the root that holds `window` (the window itself when it is one); 0 when gone.
uint32_t topLevelOf(X11Display& display, uint32_t window);

}  // namespace X11Windows
}  // namespace capture::platform
