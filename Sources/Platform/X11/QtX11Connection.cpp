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

std::optional<bool> x11WindowViewable(uint64_t window) {
    Display* display = x11Display();
    if (!display) return std::nullopt;
    XSync(display, False);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, static_cast<::Window>(window), &attributes)) return false;
    return attributes.map_state == IsViewable;
}

bool x11WaitForServer() {
    Display* display = x11Display();
    if (!display) return false;
    XSync(display, False);
    return true;
}

}  // namespace capture::platform
