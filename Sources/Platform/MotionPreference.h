#pragma once
// Whether the desktop asks applications to keep motion down: GNOME-family desktops store it as
// org.gnome.desktop.interface "enable-animations" (off means reduced motion). A desktop without
// that schema asks for nothing.

namespace capture::platform {

bool reduceMotionRequested();

}  // namespace capture::platform
