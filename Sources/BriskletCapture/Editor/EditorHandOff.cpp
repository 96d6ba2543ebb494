#include "BriskletCapture/Editor/EditorHandOff.h"

#include <QWidget>

namespace capture::app::EditorHandOff {

std::optional<Url> temporaryExport(EditorModel& model) {
    return model.temporaryExport();
}

void dragEnded(EditorModel& model, bool dropped, QWidget*) {
    // The model raises its window through its bringToFront service (the editor window's).
    model.dragEnded(dropped);
}

void copyImage(EditorModel& model) {
    model.copyImage();
}

}  // namespace capture::app::EditorHandOff
