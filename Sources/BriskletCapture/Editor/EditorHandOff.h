#pragma once
// The model operations that the drag handle, the share menu and the canvas's context menu use to
// hand the edited picture on, gathered in one place: a temporary PNG export, the end of a drag-out
// and copying the picture.
//
// Thread: main.

#include <optional>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/Url.h"

class QWidget;

namespace capture::app::EditorHandOff {

// A PNG of the flattened picture in the editor's temporary folder, named as a save would name the
// edited copy; none when flattening or writing fails. The opened file is never touched.
std::optional<Url> temporaryExport(EditorModel& model);

// After a drag-out: nothing unless it ended in a drop. Then, by the stored preferences (read
// afresh): store the session and close the window (closeAfterDrag), or raise and activate
// `window` (bringToFrontAfterDrag).
void dragEnded(EditorModel& model, bool dropped, QWidget* window);

// The flattened picture onto the clipboard.
void copyImage(EditorModel& model);

}  // namespace capture::app::EditorHandOff
