#include "BriskletCapture/Capture/CaptureFolder.h"

#include "BriskletCapture/Shared/QtFolderChooser.h"
#include "CaptureCore/Capture/CapturePreferences.h"

#include <unistd.h>

#include "CaptureCore/Capture/FolderBookmark.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::app {

CaptureFolder::CaptureFolder(CaptureFolderStore store, std::shared_ptr<FolderChooser> chooser,
                             std::function<VolumeTable()> volumes)
    : store_(std::move(store)), chooser_(std::move(chooser)), volumes_(std::move(volumes)) {}

bool CaptureFolder::usable(const Url& folder) {
    if (!folder.isFileURL()) return false;
    std::string path = folder.path();
    if (path.empty()) return false;
    (void)createDirectories(path);
    return isDirectory(path) && ::access(path.c_str(), W_OK) == 0;
}

CaptureFolderStore::Bookmark CaptureFolder::makeBookmark(const Url& folder) const {
    if (!folder.isFileURL()) return std::nullopt;
    auto bookmark = FolderBookmark::make(folder.path(), volumes_());
    if (!bookmark) return std::nullopt;
    try {
        return bookmark->data();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Url CaptureFolder::resolve() const {
    Url folder = store_.folder();
    if (usable(folder)) return folder;

    if (auto stored = store_.bookmark()) {
        auto bookmark = FolderBookmark::fromData(*stored);
        auto found = bookmark ? bookmark->resolve(volumes_()) : std::nullopt;
        if (found) {
            Url resolved = Url::fileURL(found->path);
            if (usable(resolved)) {
                CaptureFolderStore::Bookmark kept = stored;
                if (found->stale) kept = makeBookmark(resolved);
                store_.store(resolved, kept);
                logEvent("files", "capture folder found again at " + found->path);
                return resolved;
            }
        }
    }

    logEvent("files", "capture folder cannot be written; asking for another");
    auto chosen = chooser_->chooseFolder({kUnusableMessage, kChooseButtonTitle, std::nullopt});
    if (chosen && usable(*chosen)) {
        store_.store(*chosen, makeBookmark(*chosen));
        return *chosen;
    }
    throw CancellationError();
}

Url CaptureFolder::resolveChoosing() const {
    auto chosen = chooser_->chooseFolder({"", "", store_.folder()});
    if (chosen && usable(*chosen)) {
        store_.store(*chosen, makeBookmark(*chosen));
        return *chosen;
    }
    throw CancellationError();
}

CaptureFolder CaptureFolder::standard() {
    CaptureFolderStore store{
        [] { return CapturePreferences::box().load().folder; },
        [] { return CapturePreferences::box().load().folderBookmark; },
        [](Url folder, CaptureFolderStore::Bookmark bookmark) {
            CapturePreferences::update([&](CapturePreferences& p) {
                p.folder = std::move(folder);
                p.folderBookmark = std::move(bookmark);
            });
        }};
    return CaptureFolder(std::move(store), std::make_shared<QtFolderChooser>());
}

}  // namespace capture::app
