#pragma once
// The kind of target a recording is being prepared for, as the area overlay draws it and the
// preparation toolbar's mode picker offers it. Its own header so that the toolbar's model, the
// overlay and the controller share one type without including each other. Thread: any.

namespace capture::app {

enum class RecordingOverlayMode { region, window, display };

}  // namespace capture::app
