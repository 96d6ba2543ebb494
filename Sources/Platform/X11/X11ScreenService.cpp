#include "Platform/X11/X11ScreenService.h"

#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11FrozenScreen.h"
#include "Platform/X11/X11Windows.h"

#include <X11/Xlib.h>

namespace capture::platform {

X11ScreenService::X11ScreenService(const std::string& displayName)
    : display_(std::make_unique<X11Display>(displayName)), grabber_(std::make_unique<X11Grabber>(*display_)) {
    // From now on every window keeps its own pixels, so a window grab shows what another window
    // covers and our panels can be painted over from what lies beneath.
    display_->ensureWindowPixmaps();
}

X11ScreenService::~X11ScreenService() = default;

std::vector<MonitorInfo> X11ScreenService::monitors() { return display_->monitors(); }

ScreenContent X11ScreenService::content() {
    ScreenContent c;
    c.monitors = display_->monitors();
    c.windows = X11Windows::list(*display_);
    return c;
}

std::optional<Point> X11ScreenService::pointer() { return display_->pointer(); }

std::optional<ActiveWindow> X11ScreenService::activeWindow() { return X11Windows::active(*display_); }

Image X11ScreenService::grab(const GrabRequest& request) {
    X11Grabber::Options options;
    options.excluded = request.excluded;
    options.leaving = request.leaving;
    options.cursor = request.cursor;
    options.exclusion = exclusion_;
    return grabber_->grabArea(request.pixels, options);
}

std::unique_ptr<FrozenScreen> X11ScreenService::freeze(const GrabRequest& request) {
    // The server copies what the root shows: right only while none of the windows to leave out
    // shows in the area, and only without a compositing manager, whose picture is not the root's.
    if (request.cursor || display_->compositingManagerRunning()) return nullptr;
    if (!request.excluded.empty()) {
        Display* dpy = display_->handle();
        X11Display::ErrorTrap trap(*display_);
        for (uint32_t id : request.excluded) {
            const uint32_t top = X11Windows::topLevelOf(*display_, id);
            if (!top) continue;
            XWindowAttributes a{};
            if (!XGetWindowAttributes(dpy, top, &a) || a.map_state != IsViewable) continue;
            const Rect outer(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
            if (outer.intersects(request.pixels)) return nullptr;
        }
    }
    return X11FrozenScreen::make(*display_, request.pixels);
}

Image X11ScreenService::grabWindow(uint32_t window, bool cursor) { return grabber_->grabWindow(window, cursor); }

X11Grabber::Path X11ScreenService::lastPath() const { return grabber_->lastPath(); }

}  // namespace capture::platform
