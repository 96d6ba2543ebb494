#include "BriskletCapture/Capture/CaptureFolder.h"

#include "BriskletCapture/Services/QtFolderChooser.h"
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

std::optional<Url> CaptureFolder::find() const {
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
    return std::nullopt;
}

std::optional<Url> CaptureFolder::ask() const {
    logEvent("files", "capture folder cannot be written; asking for another");
    return chooser_->chooseFolder({kUnusableMessage, kChooseButtonTitle, std::nullopt});
}

Url CaptureFolder::adopt(const Url& chosen) const {
    if (!usable(chosen)) throw CancellationError();
    store_.store(chosen, makeBookmark(chosen));
    return chosen;
}

Url CaptureFolder::resolve() const {
    if (std::optional<Url> folder = find()) return *folder;
    if (std::optional<Url> chosen = ask()) return adopt(*chosen);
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

CaptureFolderSteps CaptureFolderSteps::of(std::shared_ptr<const CaptureFolder> folder) {
    return {[folder] { return folder->find(); }, [folder] { return folder->ask(); },
            [folder](const Url& chosen) { return folder->adopt(chosen); }};
}

CaptureFolderSteps CaptureFolderSteps::fixed(std::function<Url()> folder) {
    return {[folder = std::move(folder)] { return std::optional<Url>(folder()); }, nullptr, nullptr};
}

void CaptureFolderSteps::run(const std::shared_ptr<Executor>& background, std::function<Url(const Url&)> work,
                             std::function<void(Outcome)> done) const {
    auto steps = std::make_shared<const CaptureFolderSteps>(*this);
    auto post = [background](std::function<void()> job) {
        if (background)
            background->post(std::move(job));
        else
            TaskPool::shared().run(std::move(job));
    };
    auto finish = [done](Outcome outcome) {
        MainActor::post([done, outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
    };
    // After the panel: the choice is checked and stored, and the work done, back on the background.
    auto chosen = [steps, work, finish](const Url& choice) {
        try {
            finish(work(steps->adopt ? steps->adopt(choice) : choice));
        } catch (...) {
            finish(std::current_exception());
        }
    };
    post([steps, work, done, finish, post, chosen] {
        try {
            if (std::optional<Url> folder = steps->find()) {
                finish(work(*folder));
                return;
            }
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        MainActor::post([steps, done, post, chosen] {
            std::optional<Url> choice;
            try {
                if (steps->ask) choice = steps->ask();
            } catch (...) {
                done(std::current_exception());
                return;
            }
            if (!choice) {
                done(std::make_exception_ptr(CancellationError()));
                return;
            }
            post([chosen, choice = *choice] { chosen(choice); });
        });
    });
}

}  // namespace capture::app
