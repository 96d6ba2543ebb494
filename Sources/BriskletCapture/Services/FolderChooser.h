#pragma once
// The open panel that picks a folder, behind an interface so every decision it leads to runs in
// tests.

#include <optional>
#include <string>

#include "CaptureCore/Shared/Url.h"

namespace capture::app {

struct FolderRequest {
    std::string message;           // shown above the folders; empty: none
    std::string buttonTitle;       // of the confirming button; empty: the dialog's own
    std::optional<Url> directory;  // where it opens; none: wherever the platform opens it
};

class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // Brings the application to the front and runs the panel modally: directories only, new
    // folders may be made in it. Answers the confirmed folder, or nothing when the user backed out.
    virtual std::optional<Url> chooseFolder(const FolderRequest& request) = 0;
};

}  // namespace capture::app
