#pragma once
// Whether an X11 display can be reached: the application needs one, the command line does not.

#include <string>

namespace capture::platform {

// Opens and closes a connection to $DISPLAY; false when none is set or it cannot be opened.
bool x11DisplayAvailable();
// The display name the application would use ("" when DISPLAY is unset).
std::string displayName();

}  // namespace capture::platform
