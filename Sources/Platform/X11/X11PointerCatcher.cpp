#include "Platform/X11/X11PointerCatcher.h"

// Qt first: Xlib's macros (Bool, Status, None) break Qt's headers.
#include <QCoreApplication>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include "Platform/X11/PanelWindowHints.h"
#include "Platform/X11/QtX11Connection.h"

namespace capture::platform {

X11PointerCatcher::X11PointerCatcher(QWidget* over, Handler handler) : over_(over), handler_(std::move(handler)) {
    Display* display = x11Display();
    if (!display || !over) return;
    const auto served = static_cast<Window>(liveWindow(over));
    XSync(display, False);
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, served, &root, &x, &y, &width, &height, &border, &depth)) return;
    XTranslateCoordinates(display, served, root, 0, 0, &x, &y, &child);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    window_ = XCreateWindow(display, root, x, y, width, height, 0, CopyFromParent, InputOnly, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &attributes);
    // Nowhere until told, then directly below the window it serves, above everything beneath it.
    XShapeCombineRectangles(display, window_, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XWindowChanges below{};
    below.sibling = served;
    below.stack_mode = Below;
    XMapWindow(display, window_);
    XConfigureWindow(display, window_, CWSibling | CWStackMode, &below);
    XFlush(display);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11PointerCatcher::~X11PointerCatcher() {
    if (!window_) return;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    if (Display* display = x11Display()) {
        XDestroyWindow(display, window_);
        XFlush(display);
    }
}

void X11PointerCatcher::setRegion(const std::vector<QRect>& rects) {
    Display* display = x11Display();
    if (!display || !window_) return;
    std::vector<XRectangle> shape;
    for (const QRect& r : rects)
        if (!r.isEmpty())
            shape.push_back({short(r.x()), short(r.y()), (unsigned short)r.width(), (unsigned short)r.height()});
    XShapeCombineRectangles(display, window_, ShapeBounding, 0, 0, shape.data(), int(shape.size()), ShapeSet,
                            Unsorted);
    XFlush(display);
}

bool X11PointerCatcher::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (!window_ || type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & ~0x80;
    if (kind != XCB_BUTTON_PRESS && kind != XCB_BUTTON_RELEASE && kind != XCB_MOTION_NOTIFY) return false;
    // Press, release and motion events share their layout up to the pointer's place.
    auto* pointer = reinterpret_cast<xcb_button_press_event_t*>(event);
    if (pointer->event != window_) return false;
    const QPoint at(pointer->event_x, pointer->event_y);
    if (handler_) {
        Handler handler = handler_;  // the handler may destroy the catcher
        handler(kind == XCB_BUTTON_PRESS ? Kind::press : kind == XCB_BUTTON_RELEASE ? Kind::release : Kind::move, at,
                kind == XCB_MOTION_NOTIFY ? 0 : pointer->detail);
    }
    return true;
}

}  // namespace capture::platform
