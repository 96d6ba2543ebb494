#pragma once
// What the capture overlays need of other applications' accessibility trees: the rectangle of the
// user-interface element (a button, a field, a toolbar) under a screen point. Coordinates here are
// the accessibility bus's own: screen points with the origin at the top-left corner of the desktop
// and y growing downwards. Controllers reach the trees only through this interface.

#include <cstdint>
#include <optional>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::platform {

class ElementLocator {
public:
    virtual ~ElementLocator() = default;
    // The extents of the deepest element under `point` in the application of process `pid`. `window`
    // is the rectangle of that application's window under the point, which picks among its windows.
    // Blocks the calling thread for at most `timeoutSeconds`; absent when the application is not
    // found, nothing lies under the point, an answer is malformed or the time runs out.
    virtual std::optional<Rect> elementAt(int32_t pid, Point point, const Rect& window,
                                          double timeoutSeconds) = 0;
};

}  // namespace capture::platform
