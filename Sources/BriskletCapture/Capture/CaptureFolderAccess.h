#pragma once
// What the first-run guide and the settings need of the capture folder: whether a folder can take
// captures, and letting the user choose a new one. The capture folder's own resolver stands
// behind it in the application; tests give a fake.

#include <optional>

#include "CaptureCore/Shared/Url.h"

namespace capture::app {

class CaptureFolderAccess {
public:
    virtual ~CaptureFolderAccess() = default;
    // Creates a missing folder (a failure only makes the answer false), then answers whether it is
    // an existing, writable directory.
    virtual bool usable(const Url& folder) = 0;
    // Asks the user for a folder, opening in the current one. A usable choice is stored with its
    // bookmark in the capture preferences and answered; nothing when the user backs out or the
    // chosen folder cannot be written (the preferences then stay as they were).
    virtual std::optional<Url> choose() = 0;
};

// The application's answer: the stored capture folder and the desktop's folder chooser.
class CaptureFolderChooserAccess : public CaptureFolderAccess {
public:
    bool usable(const Url& folder) override;
    std::optional<Url> choose() override;
};

}  // namespace capture::app
