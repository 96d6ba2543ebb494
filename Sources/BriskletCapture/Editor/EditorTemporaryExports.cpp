#include "BriskletCapture/Editor/EditorTemporaryExports.h"

#include "BriskletCapture/Library/MediaClipboard.h"
#include "CaptureCore/Editor/EditorExport.h"

namespace capture::app::EditorTemporaryExports {

size_t prune(const platform::Pasteboard& pasteboard) {
    return EditorTemporary::prune(MediaClipboard::referencedFiles(pasteboard));
}

}  // namespace capture::app::EditorTemporaryExports
