#include "Platform/X11/X11FrozenScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <cstring>

#include "CaptureCore/Files/CaptureFileError.h"
#include "Platform/X11/X11Display.h"

namespace capture::platform {

namespace {

// The layout every copy and read here assumes: 32 bits a pixel, blue in the lowest byte.
bool storedAsBgrx(Display* dpy, int screen) {
    Visual* visual = DefaultVisual(dpy, screen);
    if (!visual || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return false;
    if (ImageByteOrder(dpy) != LSBFirst) return false;
    const int depth = DefaultDepth(dpy, screen);
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) found = formats[i].bits_per_pixel == 32;
    if (formats) XFree(formats);
    return found;
}

}  // namespace

std::unique_ptr<X11FrozenScreen> X11FrozenScreen::make(X11Display& display, const Rect& requested) {
    Display* dpy = display.handle();
    const Size root = display.rootSize();
    const Rect area = requested.standardized().integral().intersection(Rect(0, 0, root.width, root.height));
    if (area.isNull() || area.isEmpty() || !storedAsBgrx(dpy, display.screen())) return nullptr;
    const int w = int(area.width()), h = int(area.height());
    X11Display::ErrorTrap trap(display);
    const Pixmap pixmap =
        XCreatePixmap(dpy, display.root(), unsigned(w), unsigned(h), unsigned(display.rootDepth()));
    // The windows on the root are part of what it shows; the server leaves the pointer out of a copy.
    XGCValues values{};
    values.subwindow_mode = IncludeInferiors;
    values.graphics_exposures = False;
    GC gc = XCreateGC(dpy, pixmap, GCSubwindowMode | GCGraphicsExposures, &values);
    XCopyArea(dpy, display.root(), pixmap, gc, int(area.minX()), int(area.minY()), unsigned(w), unsigned(h),
              0, 0);
    XFreeGC(dpy, gc);
    if (trap.failed()) {
        XFreePixmap(dpy, pixmap);
        return nullptr;
    }
    return std::unique_ptr<X11FrozenScreen>(new X11FrozenScreen(display, pixmap, w, h));
}

X11FrozenScreen::X11FrozenScreen(X11Display& display, unsigned long pixmap, int width, int height)
    : display_(display), pixmap_(pixmap), width_(width), height_(height) {}

X11FrozenScreen::~X11FrozenScreen() {
    Display* dpy = display_.handle();
    destroyWindow();
    if (gc_) XFreeGC(dpy, static_cast<GC>(gc_));
    // 32 MB of the server's memory at 3840 × 2160: given back at once, not when the connection ends.
    XFreePixmap(dpy, pixmap_);
    XFlush(dpy);
}

void X11FrozenScreen::destroyWindow() {
    if (!window_) return;
    X11Display::ErrorTrap trap(display_);  // the parent, and so the window, may be gone already
    XDestroyWindow(display_.handle(), window_);
    window_ = 0;
}

Image X11FrozenScreen::read(const Rect& requested) {
    const Rect area = requested.standardized().integral().intersection(Rect(0, 0, width_, height_));
    if (area.isNull() || area.isEmpty()) throw CaptureFileError(CaptureFileError::noAvailableContent);
    const int w = int(area.width()), h = int(area.height());
    Display* dpy = display_.handle();
    XImage* image = nullptr;
    {
        X11Display::ErrorTrap trap(display_);
        image = XGetImage(dpy, pixmap_, int(area.minX()), int(area.minY()), unsigned(w), unsigned(h),
                          AllPlanes, ZPixmap);
        if (trap.failed() && image) {
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (!image) throw CaptureFileError(CaptureFileError::noAvailableContent);
    ImageBuffer out = ImageBuffer::uninitialised(w, h);
    for (int row = 0; row < h; ++row) {
        const auto* src =
            reinterpret_cast<const uint32_t*>(image->data + size_t(row) * size_t(image->bytes_per_line));
        auto* dst = reinterpret_cast<uint32_t*>(out.row(row));
        for (int i = 0; i < w; ++i) dst[i] = src[i] | 0xff000000u;
    }
    XDestroyImage(image);
    return Image(std::move(out));
}

void X11FrozenScreen::prepare(uint64_t parent) {
    // Only where we had every top-level keep its pixmap: the window is then drawn straight on the
    // screen again, so its map costs no 32 MB pixmap filled from the screen and copied back. It
    // stays so; asking again is refused, harmlessly.
    if (!display_.redirectedByUs() || parent == 0) return;
    X11Display::ErrorTrap trap(display_);
    XCompositeUnredirectWindow(display_.handle(), Window(parent), CompositeRedirectAutomatic);
}

bool X11FrozenScreen::show(uint64_t parent) {
    destroyWindow();
    if (parent == 0) return false;
    Display* dpy = display_.handle();
    X11Display::ErrorTrap trap(display_);
    // The root's depth and visual whatever the parent's (an ARGB panel under a compositing
    // manager): a background pixmap must be of its window's depth. The border and colormap are
    // named so that a depth other than the parent's is allowed.
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = pixmap_;
    attributes.border_pixel = 0;
    attributes.colormap = DefaultColormap(dpy, display_.screen());
    // No events selected: pointer events go on to the parent, whose owner handles them.
    attributes.event_mask = NoEventMask;
    const Window window =
        XCreateWindow(dpy, Window(parent), 0, 0, unsigned(width_), unsigned(height_), 0, display_.rootDepth(),
                      InputOutput, DefaultVisual(dpy, display_.screen()),
                      CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    XMapWindow(dpy, window);
    if (!gc_) {
        XGCValues values{};
        values.graphics_exposures = False;
        gc_ = XCreateGC(dpy, pixmap_, GCGraphicsExposures, &values);
    }
    if (trap.failed()) {
        X11Display::ErrorTrap cleanup(display_);
        XDestroyWindow(dpy, window);
        return false;
    }
    window_ = window;
    return true;
}

void X11FrozenScreen::draw(const Image& image, int x, int y) {
    if (!window_ || image.isNull()) return;
    Display* dpy = display_.handle();
    Visual* visual = DefaultVisual(dpy, display_.screen());
    // The rows as they are, no copy: the server reads 32-bit BGRX, which is the image's layout.
    XImage* out =
        XCreateImage(dpy, visual, unsigned(display_.rootDepth()), ZPixmap, 0,
                     reinterpret_cast<char*>(const_cast<uint8_t*>(image.row(0))), unsigned(image.width()),
                     unsigned(image.height()), 32, int(image.bytesPerRow()));
    if (!out) return;
    XPutImage(dpy, window_, static_cast<GC>(gc_), out, 0, 0, x, y, unsigned(image.width()),
              unsigned(image.height()));
    out->data = nullptr;
    XDestroyImage(out);
    XFlush(dpy);
}

}  // namespace capture::platform
