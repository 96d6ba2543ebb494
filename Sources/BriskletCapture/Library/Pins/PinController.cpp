#include "BriskletCapture/Library/Pins/PinController.h"

#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Library/MediaFiles.h"
#include "BriskletCapture/Library/Pins/PinWindow.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/Qt/QtScheduler.h"
#include "Platform/X11/PanelWindowHints.h"

namespace capture::app {

std::shared_ptr<PinController> PinController::create(PinServices services) {
    return std::shared_ptr<PinController>(new PinController(std::move(services)));
}

PinController::PinController(PinServices s) {
    if (!s.bus) s.bus = &AppBus::shared();
    if (!s.scheduler) s.scheduler = std::make_shared<platform::QtScheduler>();
    if (!s.preferences) s.preferences = [] { return CapturePreferences::box().load(); };
    if (!s.screens) s.screens = std::make_shared<QtScreenLocator>();
    if (!s.selectionActive) s.selectionActive = [] { return ScreenSelection::active(); };
    if (!s.reduceMotion) s.reduceMotion = [] { return false; };
    if (!s.captureFolder.find) s.captureFolder = CaptureFolderSteps::fixed([] { return AppFolders::defaultCaptures(); });
    if (!s.play) s.play = [](AppSound::Case c) { AppSound::play(c); };
    if (!s.readImage)
        s.readImage = [](const Url& file) {
            return CaptureFiles::readImage(file).withScale(MediaFiles::scale(file));
        };
    if (!s.windowsChanged) s.windowsChanged = [] { ScreenSource::invalidate(); };
    if (!s.setInputTransparent) s.setInputTransparent = platform::setInputTransparent;
    if (!s.activeWindow) s.activeWindow = platform::activeWindow;
    if (!s.activateWindow) s.activateWindow = [](uint64_t w) { platform::activateWindow(w); };
    services_ = std::make_shared<PinServices>(std::move(s));
}

PinController::~PinController() {
    for (auto& [id, window] : windows_)
        if (window) {
            window->onClose = nullptr;
            delete window.data();
        }
}

PinWindow* PinController::window(const Uuid& item) const {
    auto it = windows_.find(item);
    return it == windows_.end() ? nullptr : it->second.data();
}

void PinController::pin(const MediaItem& item, const std::optional<Rect>& from) {
    if (PinWindow* open = window(item.id); open && !open->closing()) {
        open->bringForward();
        return;
    }
    std::optional<Image> image;
    try {
        image = services_->readImage(item.url);
    } catch (const std::exception& e) {
        logEvent("app", std::string("pin failed: ") + e.what(), Diagnostics::Level::error);
    }
    if (!image) {
        if (services_->bus->notify) services_->bus->notify(unreadableNotice, std::nullopt);
        return;
    }
    auto* w = new PinWindow(item, *image, services_);
    std::weak_ptr<PinController> weak = weak_from_this();
    const Uuid id = item.id;
    QPointer<PinWindow> guarded = w;
    w->onClose = [weak, id, guarded] {
        auto self = weak.lock();
        if (!self) return;
        // A pin closing late must not take a newer window of the same item with it.
        auto it = self->windows_.find(id);
        if (it != self->windows_.end() && (it->second == guarded || !it->second)) self->windows_.erase(it);
    };
    windows_[id] = w;
    w->present(from);
}

void PinController::closeAll() {
    std::vector<QPointer<PinWindow>> open;
    for (auto& [id, window] : windows_) open.push_back(window);
    windows_.clear();
    for (auto& window : open)
        if (window) window->close();
}

void PinController::fileMoved(const Url& from, const Url& to) {
    for (auto& [id, window] : windows_)
        if (window && standardizedPath(window->item().url.path()) == standardizedPath(from.path()))
            window->setFile(to);
}

}  // namespace capture::app
