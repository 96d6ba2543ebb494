#pragma once
// Wheel notches through XTest (buttons 4 and 5 are the wheel on X11) on a connection of its own,
// opened at first use. The window list is that of X11Windows, put into the order of the root's
// children, which is the stacking the server draws: the window manager's list alone says nothing
// of override-redirect popups. Main thread only.

#include <memory>

#include "Platform/ScrollWheel.h"

namespace capture::platform {

class X11Display;

class X11ScrollWheel : public ScrollWheel {
public:
    X11ScrollWheel();
    ~X11ScrollWheel() override;
    bool available() override;
    std::vector<WindowInfo> windows() override;
    bool scrollDown(Point pixel, int notches) override;

private:
    X11Display* display();
    std::unique_ptr<X11Display> display_;
    bool opened_ = false;
};

}  // namespace capture::platform
