#include "Platform/X11/X11WindowFollower.h"

#include <X11/Xlib.h>

#include "Platform/X11/X11Display.h"

namespace capture::platform {

X11WindowFollower::X11WindowFollower(uint32_t window, std::string display)
    : window_(window), displayName_(std::move(display)) {}

X11WindowFollower::~X11WindowFollower() = default;

std::optional<Rect> X11WindowFollower::currentPixels() {
    if (window_ == 0 || unavailable_) return std::nullopt;
    if (!display_) {
        try {
            display_ = std::make_unique<X11Display>(displayName_);
        } catch (...) {
            unavailable_ = true;  // no server: a follower that never moves anything
            return std::nullopt;
        }
    }
    X11Display& x = *display_;
    X11Display::ErrorTrap trap(x);  // the window may be destroyed between the two requests
    ::Window root = 0;
    int ownX = 0, ownY = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(x.handle(), ::Window(window_), &root, &ownX, &ownY, &width, &height, &border, &depth))
        return std::nullopt;
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // The border's outer corner, in the root's pixels, whatever the window's parent is.
    if (!XTranslateCoordinates(x.handle(), ::Window(window_), root, -int(border), -int(border), &rootX, &rootY, &child))
        return std::nullopt;
    if (trap.failed()) return std::nullopt;
    return Rect(rootX, rootY, double(width + 2 * border), double(height + 2 * border));
}

}  // namespace capture::platform
