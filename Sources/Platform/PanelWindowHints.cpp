#include "Platform/PanelWindowHints.h"

// Qt first: Xlib's macros (Bool, Status, None) break Qt's headers.
#include <QGuiApplication>
#include <QWidget>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace capture::platform {

namespace {

Display* x11Display() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace

void markAsFloatingPanel(QWidget* window) {
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);

    Display* display = x11Display();
    if (!display) return;
    // Creating the native window now lets the state be written before the first map, where the
    // window manager reads it; Qt keeps atoms it finds there when it adds its own.
    const auto id = static_cast<Window>(window->winId());
    const char* names[] = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_SKIP_PAGER"};
    std::vector<Atom> states;
    for (const char* name : names) states.push_back(XInternAtom(display, name, False));
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    const long allDesktops = 0xFFFFFFFF;
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    XFlush(display);
}

void markAsKeyablePanel(QWidget* window, bool floating) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (floating) flags |= Qt::WindowStaysOnTopHint;
    if (window->windowFlags() != flags) window->setWindowFlags(flags);
    window->setAttribute(Qt::WA_ShowWithoutActivating);

    Display* display = x11Display();
    if (!display) return;
    const auto id = static_cast<Window>(window->winId());
    std::vector<const char*> names{"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
    if (floating) {
        names.push_back("_NET_WM_STATE_ABOVE");
        names.push_back("_NET_WM_STATE_STICKY");
    }
    std::vector<Atom> states;
    for (const char* name : names) states.push_back(XInternAtom(display, name, False));
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    if (floating) {
        const long allDesktops = 0xFFFFFFFF;
        XChangeProperty(display, id, desktop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    } else {
        XDeleteProperty(display, id, desktop);
    }
    XFlush(display);
}

bool compositingManagerRunning() {
    Display* display = x11Display();
    if (!display) return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None;
}

}  // namespace capture::platform
