#include "CaptureCore/Editor/EditorModel.h"

namespace capture {

void EditorModel::attachWindowClose(std::function<void()> closeCanvasWindow) {
    if (windowCloseAttached_) return;
    windowCloseAttached_ = true;
    std::weak_ptr<EditorModel> weak = weak_from_this();
    // The opener's close first: it forgets the window; the window itself closes next.
    closeWindow_ = [weak, previous = std::move(closeWindow_), closeCanvasWindow = std::move(closeCanvasWindow)] {
        // Copies: closing may end the window that owns this closure.
        const auto opener = previous;
        const auto host = closeCanvasWindow;
        const std::weak_ptr<EditorModel> model = weak;
        if (opener) opener();
        auto self = model.lock();
        if (self && self->canvas() && host) host();
    };
}

}  // namespace capture
