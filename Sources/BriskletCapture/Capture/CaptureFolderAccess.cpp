#include "BriskletCapture/Capture/CaptureFolderAccess.h"

#include "BriskletCapture/Capture/CaptureFolder.h"
#include "CaptureCore/Shared/CancellationError.h"

namespace capture::app {

bool CaptureFolderChooserAccess::usable(const Url& folder) { return CaptureFolder::usable(folder); }

std::optional<Url> CaptureFolderChooserAccess::choose() {
    try {
        return CaptureFolder::standard().resolveChoosing();
    } catch (const CancellationError&) {
        return std::nullopt;
    }
}

}  // namespace capture::app
