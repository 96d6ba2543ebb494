#pragma once
// The picture analysis an editor window's model gets on this system: sensitive text, faces and
// people through the platform's recognition, the subject cut-out at the picture's size, the text
// lines in reading order, plain text onto the desktop's clipboard, and notices through the bus.
// The window that makes the model adds these to its services.

#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Editor/EditorModel.h"

namespace capture::app {

void addAnalysisServices(EditorModel::Services& services, AppBus* bus);

}  // namespace capture::app
