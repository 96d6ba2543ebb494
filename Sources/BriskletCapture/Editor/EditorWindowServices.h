#pragma once
// Everything an image editor window's model gets in this application: the main-thread timers,
// the renderer's text measure, the desktop's clipboard, each file's scale and save format, word
// boxes and the other picture analysis of this system, the clean-up of old temporary exports,
// a picture chooser for layers, stamps and backdrops, and notices through the bus.
// Thread: main.

#include <QString>
#include <optional>
#include <string>

#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Editor/EditorModel.h"

namespace capture::app {

EditorModel::Services editorWindowServices(AppBus* bus = &AppBus::shared());

// The file dialog of a picture for a layer, a stamp or a backdrop, titled with `message`;
// nothing when cancelled.
std::optional<Url> choosePictureFile(const std::string& message);

// The file filter of the images this build reads ("이미지 (*.png *.jpg …)").
QString imageFileFilter();

}  // namespace capture::app
