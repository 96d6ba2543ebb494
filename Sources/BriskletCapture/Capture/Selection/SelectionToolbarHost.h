#pragma once
// The floating toolbar of an adjustable selection, shown by the panel that hosts the toolbar view.
// The session tells it when to show, follow the selection, step aside during a gesture and go;
// the toolbar's buttons call ScreenSelection::perform() and its size menu ScreenSelection::choose().
// Without a host the toolbar's actions stay reachable by Return, their letters and a double-click.

#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

class ScreenSelection;

class SelectionToolbarHost {
public:
    virtual ~SelectionToolbarHost() = default;
    // Shows the bar for `session` (making its panel when needed) placed against its selection.
    virtual void show(ScreenSelection& session) = 0;
    virtual void position(const Rect& selection) = 0;
    // Hides the bar while the selection is moved or resized.
    virtual void orderOut() = 0;
    virtual void close() = 0;
};

}  // namespace capture::app
