#include "Platform/X11/PanelWindowHints.h"

// Qt first: Xlib's macros (Bool, Status, None) break Qt's headers.
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include "Platform/X11/QtX11Connection.h"

namespace capture::platform {

namespace {

// The window and its ancestors below the root: the client and the frames a reparenting window
// manager put around it.
std::vector<Window> windowAndFrames(Display* display, Window window) {
    std::vector<Window> chain;
    for (Window w = window; w;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        chain.push_back(w);
        if (parent == root || parent == 0) break;
        w = parent;
    }
    return chain;
}

}  // namespace

uint64_t liveWindow(QWidget* window) {
    window->winId();
    QWindow* handle = window->windowHandle();
    if (!handle) return 0;
    // New window flags on a created widget destroy its native window, yet the widget keeps
    // answering the old id and the next show creates another one: the window's own handle
    // holds the truth, created now so that what is written to it is there when it is mapped.
    handle->create();
    return handle->winId();
}

void markAsFloatingPanel(QWidget* window, PanelFocus focus) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (focus == PanelFocus::never) flags |= Qt::WindowDoesNotAcceptFocus;
    window->setWindowFlags(flags);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt shows a tooltip only in the active window unless the window itself says otherwise,
    // and a panel is seldom or never the active window.
    window->setAttribute(Qt::WA_AlwaysShowToolTips);
    if (focus == PanelFocus::never) window->setFocusPolicy(Qt::NoFocus);

    Display* display = x11Display();
    if (!display) return;
    // Creating the native window now lets the state be written before the first map, where the
    // window manager reads it; Qt keeps atoms it finds there when it adds its own.
    const auto id = static_cast<Window>(liveWindow(window));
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

bool setInputTransparent(QWidget* window, bool transparent) {
    Display* display = x11Display();
    if (!display || !window->windowHandle()) return false;
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(display, &eventBase, &errorBase)) return false;
    // The frame too: a click that the client lets through would otherwise land on the frame the
    // window manager keeps behind it, and the window below would still not get it.
    for (Window w : windowAndFrames(display, static_cast<Window>(window->winId()))) {
        if (transparent)
            XShapeCombineRectangles(display, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
        else
            XShapeCombineMask(display, w, ShapeInput, 0, 0, None, ShapeSet);
    }
    XSync(display, False);
    return true;
}

void setWindowShape(QWidget* window, const QPainterPath& shape) {
    Display* display = x11Display();
    int eventBase = 0, errorBase = 0;
    if (!display || !XShapeQueryExtension(display, &eventBase, &errorBase)) {
        window->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        return;
    }
    const qreal dpr = window->devicePixelRatioF();
    const QRegion device(QTransform::fromScale(dpr, dpr).map(shape).toFillPolygon().toPolygon(), Qt::WindingFill);
    if (device.isEmpty()) return;  // an empty shape would hide the window
    std::vector<XRectangle> rects;
    for (const QRect& r : device)
        rects.push_back(XRectangle{static_cast<short>(r.x()), static_cast<short>(r.y()),
                                   static_cast<unsigned short>(r.width()), static_cast<unsigned short>(r.height())});
    XShapeCombineRectangles(display, static_cast<Window>(liveWindow(window)), ShapeBounding, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, YXBanded);
    XFlush(display);
}

bool setUndrawnColour(QWidget* window, uint32_t rgb) {
    Display* display = x11Display();
    if (!display) return false;
    const auto id = static_cast<Window>(liveWindow(window));
    if (!id) return false;
    // The pixel of the colour in the screen's own colormap, whatever its depth.
    XColor colour{};
    colour.red = static_cast<unsigned short>((rgb >> 16 & 0xff) * 257);
    colour.green = static_cast<unsigned short>((rgb >> 8 & 0xff) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xff) * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &colour)) return false;
    XSetWindowBackground(display, id, colour.pixel);
    XFlush(display);
    return true;
}

bool keepAspectWhileResizing(QWidget* window, double width, double height) {
    Display* display = x11Display();
    if (!display || !window->windowHandle() || !(width > 0) || !(height > 0)) return false;
    // A ratio of whole numbers, as precise as the hints' 32-bit fields let it be.
    long num = 0, den = 0;
    const double ratio = width / height;
    if (ratio >= 1) {
        den = 10000;
        num = std::lround(std::min(ratio, 100000.0) * den);
    } else {
        num = 10000;
        den = std::lround(std::min(1 / ratio, 100000.0) * num);
    }
    const auto id = static_cast<Window>(window->winId());
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, id, &hints, &supplied)) hints = XSizeHints{};
    hints.flags |= PAspect;
    hints.min_aspect.x = hints.max_aspect.x = static_cast<int>(num);
    hints.min_aspect.y = hints.max_aspect.y = static_cast<int>(den);
    XSetWMNormalHints(display, id, &hints);
    XFlush(display);
    return true;
}

std::optional<uint64_t> activeWindow() {
    Display* display = x11Display();
    if (!display) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<uint64_t> result;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0,
                           1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && type == XA_WINDOW && format == 32 && count == 1) {
        const auto id = reinterpret_cast<const unsigned long*>(data)[0];
        if (id) result = id;
    }
    if (data) XFree(data);
    return result;
}

bool activateWindow(uint64_t window) {
    Display* display = x11Display();
    if (!display || !window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the manager does not second-guess it
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
    return true;
}

std::optional<std::pair<uint32_t, uint32_t>> ownWindowIds() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    const xcb_setup_t* setup = connection ? xcb_get_setup(connection) : nullptr;
    if (!setup) return std::nullopt;
    return std::make_pair(uint32_t(setup->resource_id_base), uint32_t(setup->resource_id_mask));
}

bool holdsKeyboard(QWidget* window) {
    Display* display = x11Display();
    if (!display || !window) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus != 0 && focus == static_cast<Window>(liveWindow(window));
}

bool takeKeyboard(QWidget* window) {
    Display* display = x11Display();
    if (!display || !window) return false;
    const auto id = static_cast<Window>(liveWindow(window));
    // Qt's map request must reach the server first: an unviewable window cannot take the focus.
    XSync(display, False);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, id, &attributes) || attributes.map_state != IsViewable) return false;
    XSetInputFocus(display, id, RevertToParent, CurrentTime);
    XFlush(display);
    return true;
}

void markAsKeyablePanel(QWidget* window, bool floating) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (floating) flags |= Qt::WindowStaysOnTopHint;
    if (window->windowFlags() != flags) window->setWindowFlags(flags);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_AlwaysShowToolTips);

    Display* display = x11Display();
    if (!display) return;
    const auto id = static_cast<Window>(liveWindow(window));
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
