#pragma once
// Whether an X11 display can be reached and read: the application needs one, the command line
// does not, and the screen permission is "allowed" exactly when a 1×1 grab of the root works.

#include <string>

namespace capture::platform {

// Opens and closes a connection to $DISPLAY; false when none is set or it cannot be opened.
bool x11DisplayAvailable();
// The display name the application would use ("" when DISPLAY is unset).
std::string displayName();
// True when the display opens and a 1×1 image of its root window can be read. Never prompts,
// never prints, never ends the process on an X error.
bool screenCaptureAllowed();

}  // namespace capture::platform
