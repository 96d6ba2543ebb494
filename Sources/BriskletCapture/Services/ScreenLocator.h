#pragma once
// Where the pointer is and which screens there are, in Qt's global coordinates (logical pixels,
// origin top-left). Panels that appear "on the pointer's screen" ask through this so their
// placement can be tested with made-up screens.

#include <QPoint>
#include <QRect>
#include <optional>
#include <vector>

#include "Platform/ScreenGeometry.h"

namespace capture::app {

struct ScreenArea {
    QRect frame;
    // Without panels and docks of the desktop (the EWMH work area).
    QRect visibleFrame;
    double scale = 1;  // device pixels per logical pixel
};

class ScreenLocator {
public:
    virtual ~ScreenLocator() = default;
    virtual QPoint pointerPosition() const = 0;
    // In the system's order.
    virtual std::vector<ScreenArea> screens() const = 0;
    // The primary screen; none when there is no screen at all.
    virtual std::optional<ScreenArea> mainScreen() const = 0;

    // The first screen whose frame holds the pointer, else the main screen.
    std::optional<ScreenArea> screenUnderPointer() const;
    // The screens as one space of global points (platform::ScreenGeometry), the main screen
    // first: what converts Qt's coordinates of these screens to global points and back.
    platform::ScreenGeometry space() const;
};

// The real screens of the application (QGuiApplication, QCursor).
class QtScreenLocator : public ScreenLocator {
public:
    QPoint pointerPosition() const override;
    std::vector<ScreenArea> screens() const override;
    std::optional<ScreenArea> mainScreen() const override;
};

}  // namespace capture::app
