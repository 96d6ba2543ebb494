#pragma once
// Takes the pointer for one of our windows where that window shows nothing (a see-through panel
// shaped to the pixels it draws, without a compositing manager) and hands the presses over. The
// window system's implementation comes from WindowSystem.h (on X11, X11/X11PointerCatcher.h).
// Thread: main.

#include <QPoint>
#include <QRect>
#include <functional>
#include <vector>

namespace capture::platform {

class PointerCatcher {
public:
    enum class Kind { press, move, release };
    // `at`: the pointer in the served window's own device pixels; `button`: the window system's
    // number (1 left).
    using Handler = std::function<void(Kind kind, QPoint at, int button)>;

    virtual ~PointerCatcher() = default;
    // Where the pointer is taken, in the served window's device pixels; empty: nowhere.
    virtual void setRegion(const std::vector<QRect>& rects) = 0;
};

}  // namespace capture::platform
