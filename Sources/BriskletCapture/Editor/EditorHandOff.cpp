#include "BriskletCapture/Editor/EditorHandOff.h"

#include <QWidget>
#include <filesystem>

#include "BriskletCapture/Editor/EditorRenderer.h"
#include "CaptureCore/Editor/EditorExport.h"

namespace capture::app::EditorHandOff {

std::optional<Url> temporaryExport(EditorModel& model) {
    const Image flat = EditorRenderer::exportImage(model.doc(), model.base(), std::nullopt,
                                                   model.prefs().autoExpandCanvas);
    if (flat.isNull()) return std::nullopt;
    const std::string stem = std::filesystem::path(model.url().path()).stem().string();
    return EditorTemporary::write(flat, stem + " 편집", model.doc().scale);
}

void dragEnded(EditorModel& model, bool dropped, QWidget* window) {
    if (!dropped) return;
    model.reloadPreferences();
    if (model.prefs().closeAfterDrag) {
        model.storeSession();
        if (model.closeWindow()) model.closeWindow()();
    } else if (model.prefs().bringToFrontAfterDrag && window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void copyImage(EditorModel& model) {
    // With nothing selected, copying is copying the picture.
    if (model.selection().empty()) model.copySelection();
}

}  // namespace capture::app::EditorHandOff
