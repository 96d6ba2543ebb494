#include "Platform/X11/QtX11Connection.h"

// Qt first: Xlib's macros (Bool, Status, None) break Qt's headers.
#include <QGuiApplication>

#include <X11/Xlib.h>

namespace capture::platform {

Display* x11Display() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace capture::platform
