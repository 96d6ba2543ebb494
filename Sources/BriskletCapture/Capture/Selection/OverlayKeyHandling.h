#pragma once
// Who receives the keys of an overlay panel: the selection session while it is open. The panel
// holds it weakly.

#include <cstdint>

#include "Platform/Qt/KeyPress.h"

namespace capture::app {

class OverlayKeyHandling {
public:
    virtual ~OverlayKeyHandling() = default;
    // True when the key was handled; the panel passes the others on.
    virtual bool overlayKeyDown(const platform::KeyPress& key) = 0;
    virtual void overlayKeyUp(const platform::KeyPress& key) = 0;
    // The modifier keys now held (KeyCodes masks).
    virtual void overlayFlagsChanged(uint32_t modifiers) = 0;
};

}  // namespace capture::app
