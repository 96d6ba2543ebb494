#pragma once
// The folder captures are saved into. The stored folder is used whenever it is (or can be made)
// a writable directory; only when it cannot be is its bookmark consulted, which finds the folder
// on a disk that came back under another mount point; failing that the user is asked for a
// folder. A user who backs out gets a CancellationError: callers end the save quietly.
//
// resolve() and resolveChoosing() run on the main thread. The folder panel runs a modal loop, so
// the preferences are loaded again through the store when it closes rather than written back from
// a copy taken before. A saver that keeps the main thread off the disk takes resolve()'s steps
// apart through CaptureFolderSteps: find() and adopt() on a background thread, ask() alone on the
// main thread.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "BriskletCapture/Services/FolderChooser.h"
#include "CaptureCore/Capture/VolumeTable.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app {

// The two fields of the capture preferences that the folder operations read and write.
struct CaptureFolderStore {
    using Bookmark = std::optional<std::vector<uint8_t>>;

    std::function<Url()> folder;
    std::function<Bookmark()> bookmark;
    // Loads the preferences afresh, replaces just these two fields and saves the whole value.
    std::function<void(Url, Bookmark)> store;

    // Over any preferences value with `folder` and `folderBookmark`, loaded anew at every call.
    template <class Preferences>
    static CaptureFolderStore over(std::function<Preferences()> load,
                                   std::function<void(const Preferences&)> save) {
        return {
            [load] { return load().folder; },
            [load] { return load().folderBookmark; },
            [load, save](Url folder, Bookmark bookmark) {
                Preferences value = load();
                value.folder = std::move(folder);
                value.folderBookmark = std::move(bookmark);
                save(value);
            },
        };
    }
};

class CaptureFolder {
public:
    static constexpr const char* kUnusableMessage =
        "캡처를 저장할 폴더를 고르세요. 지금 폴더에 쓸 수 없어요.";
    static constexpr const char* kChooseButtonTitle = "선택";

    CaptureFolder(CaptureFolderStore store, std::shared_ptr<FolderChooser> chooser,
                  std::function<VolumeTable()> volumes = &VolumeTable::current);

    // The application's capture folder: over the stored capture preferences (changed in one
    // load-change-save step, so no other writer's fields are lost) with the desktop's chooser.
    static CaptureFolder standard();

    // Creates the folder with its parents (a failure is ignored), then: is it an existing,
    // writable directory?
    static bool usable(const Url& folder);

    // A writable export folder: the stored one, else the one its bookmark finds (stored, with a
    // fresh bookmark when the old one was stale), else one the user chooses (stored with its
    // bookmark). Throws CancellationError when none comes of it.
    Url resolve() const;
    // Always asks, opening in the stored folder; stores and answers a usable choice. Throws
    // CancellationError when the user backs out or picks a folder that cannot be written.
    Url resolveChoosing() const;

    // resolve() in its three steps; resolve() is find(), else adopt() of what ask() answers.
    // Thread: any. The stored folder when it is usable, else the one its bookmark finds (stored
    // as resolve() stores it); nothing when the user must be asked.
    std::optional<Url> find() const;
    // Thread: main (the panel's modal loop). The panel with the message; the user's choice as
    // given, or nothing when they back out.
    std::optional<Url> ask() const;
    // Thread: any. Stores a chosen folder with its bookmark over fresh preferences and answers it;
    // CancellationError when it cannot be written (nothing is stored then).
    Url adopt(const Url& chosen) const;

    // A new bookmark of the folder; nothing when one cannot be made.
    CaptureFolderStore::Bookmark makeBookmark(const Url& folder) const;

private:
    CaptureFolderStore store_;
    std::shared_ptr<FolderChooser> chooser_;
    std::function<VolumeTable()> volumes_;
};

// A capture folder as a saver off the main thread uses it: the disk steps on the background, the
// panel (only when the folder must be chosen) on the main actor.
struct CaptureFolderSteps {
    // Thread: any. The folder when no user is needed; nothing when one must be chosen. Throws when
    // none can be had.
    std::function<std::optional<Url>()> find;
    // Thread: main; may run a modal loop. The user's choice, or nothing when they back out. Null:
    // nobody can be asked (a cancellation).
    std::function<std::optional<Url>()> ask;
    // Thread: any. Makes the choice the folder; throws CancellationError when it cannot be. Null:
    // the choice as given.
    std::function<Url(const Url&)> adopt;

    using Outcome = std::variant<Url, std::exception_ptr>;

    // The steps of one capture folder, which they keep alive.
    static CaptureFolderSteps of(std::shared_ptr<const CaptureFolder> folder);
    // A folder that is never asked for (the default captures or recordings folder), looked up by
    // `folder` on the background.
    static CaptureFolderSteps fixed(std::function<Url()> folder);

    // Finds the folder and runs `work` with it on `background` (null: the shared task pool); when
    // the user must choose, the panel opens on the main actor between the two background steps.
    // `done` gets work's file, or the error (CancellationError when the user backed out), on the
    // main actor. Nothing of the caller is held: `done` looks up what it needs again.
    void run(const std::shared_ptr<Executor>& background, std::function<Url(const Url& folder)> work,
             std::function<void(Outcome)> done) const;
};

}  // namespace capture::app
