#include "BriskletCapture/Editor/EditorSaveServices.h"

#include <QApplication>

#include "BriskletCapture/Editor/EditorSaveDialog.h"
#include "BriskletCapture/Editor/EditorTemporaryExports.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Library/Pins/PinWindow.h"
#include "BriskletCapture/Services/AppSound.h"

namespace capture::app {

bool pinShown(const Uuid& item) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* pin = dynamic_cast<PinWindow*>(widget); pin && pin->item().id == item && !pin->closing())
            return true;
    return false;
}

void addSaveServices(EditorModel::Services& services, SaveServiceOptions options) {
    AppBus* bus = options.bus ? options.bus : &AppBus::shared();
    auto window = [window = options.window]() -> QWidget* { return window ? window() : nullptr; };
    services.render = [](const AnnotationDocument& doc, const Image& base, bool autoExpand) {
        return EditorRenderer::exportImage(doc, base, std::nullopt, autoExpand);
    };
    services.chooseSaveFile = [window](const EditorSaveRequest& request) {
        return EditorSaveDialog::run(request, window());
    };
    // The editor copies the temporary file it has just encoded from its rendering.
    services.copyToClipboard = [](const MediaItem& item, bool includeFile) {
        return MediaClipboard::copy(item, includeFile, platform::SystemPasteboard::general(),
                                    MediaClipboard::Source::ownEncoding);
    };
    services.playCopySound = [] { AppSound::play(AppSound::copy); };
    // The bus's pin answers nothing: the pin controller pins at once, and its window is the
    // confirmation (an unreadable file or a build without pins leaves none, and a notice).
    services.pin = [bus](const MediaItem& item) {
        if (!bus->pin) return false;
        bus->pin(item);
        return pinShown(item.id);
    };
    services.bringToFront = [window] {
        QWidget* w = window();
        if (!w) return;
        QWidget* top = w->window();
        top->show();
        if (top->isMinimized()) top->showNormal();
        top->raise();
        top->activateWindow();
    };
    if (!services.notify)
        services.notify = [bus](const std::string& title, const std::optional<std::string>& detail) {
            if (bus->notify) bus->notify(title, detail);
        };
    if (!services.pruneTemporary) services.pruneTemporary = [] { EditorTemporaryExports::pruneLater(); };
}

}  // namespace capture::app
