#pragma once
// Everything the application delegate is built from. The application fills it with the real
// services; tests fill it with fakes. A service left empty is one whose subsystem is not part of
// this build: the delegate then leaves its bus slots unwired, so they keep their harmless defaults.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "BriskletCapture/Capture/CaptureService.h"
#include "BriskletCapture/Library/History/HistoryPanelService.h"
#include "BriskletCapture/Library/MediaLibraryService.h"
#include "BriskletCapture/Library/Cards/QuickAccessService.h"
#include "BriskletCapture/Recording/RecordingService.h"
#include "BriskletCapture/Services/ActionRegistry.h"
#include "BriskletCapture/Services/AlertPresenter.h"
#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Widgets/Appearance.h"
#include "BriskletCapture/Services/CommandTable.h"
#include "BriskletCapture/Services/GlobalShortcutsService.h"
#include "BriskletCapture/Shell/NoticePresenter.h"
#include "BriskletCapture/Shell/StatusMenuService.h"
#include "BriskletCapture/Shell/UpdaterService.h"
#include "BriskletCapture/Shell/WindowService.h"
#include "BriskletCapture/Sharing/PersonalStorageService.h"
#include "BriskletCapture/Tools/ScrollCaptureService.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Editor/Imaging/CombineLayout.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Platform/Desktop/ContentType.h"
#include "Platform/MovieReader.h"

namespace capture::app {

class Permissions;

// The desktop's clipboard as the image commands read it: its picture, if it holds one, and
// whether it also names files or web addresses (a copied file opens the file chooser instead).
struct ClipboardPicture {
    std::optional<Image> image;
    bool hasUrls = false;
};

// What the shared file chooser of the tools offers.
enum class ChooserTypes { images, moviesAndGifs };

// Lays out and writes a combined image of 2…20 files into `folder` (as an editable document with
// its edit sidecar when `editable`), returning the file written; throws with a description.
using CombineImages = std::function<Url(const std::vector<Url>& files, const CombineOptions& options,
                                        const Url& folder, bool editable, Date date)>;

struct AppDependencies {
    // Shared objects; empty means the process-wide one.
    AppBus* bus = nullptr;
    ActionRegistry* registry = nullptr;
    UserDefaults* defaults = nullptr;
    Diagnostics* diagnostics = nullptr;
    std::shared_ptr<Clock> clock;
    // Required: timers on the main actor, and where detached work runs.
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Executor> background;

    // The short version ("dev" when empty) and the build number ("0" when absent).
    std::string shortVersion;
    std::optional<std::string> build;

    // What the command table offers: which platform rows it has, and whether the commands of
    // features not built yet count as built (only tests of their wiring ask for that).
    CommandTable::Capabilities commands;

    // Services the delegate holds from construction.
    std::shared_ptr<MediaLibraryService> library;
    std::shared_ptr<GlobalShortcutsService> shortcuts;
    std::shared_ptr<PersonalStorageService> storage;
    std::shared_ptr<UpdaterService> updater;

    // Controllers the delegate creates on first use and keeps.
    std::function<std::shared_ptr<HistoryPanelService>(MediaLibraryService& library,
                                                       std::function<void(const MediaItem&)> edit)>
        makeHistoryPanel;
    std::function<std::shared_ptr<QuickAccessService>(AppBus&)> makeQuickAccess;
    std::function<std::shared_ptr<CaptureService>(AppBus&)> makeCapture;
    std::function<std::shared_ptr<RecordingService>(AppBus&, CaptureService* capture)> makeRecording;
    std::function<std::shared_ptr<ScrollCaptureService>(AppBus&, CaptureService* capture)> makeScrollCapture;

    // The shell's own surfaces.
    std::shared_ptr<StatusMenuService> statusMenu;
    std::shared_ptr<WindowService> windows;
    std::shared_ptr<NoticePresenter> notices;
    std::shared_ptr<AlertPresenter> alerts;
    // Receives the guidance notices and the quit request after a relaunch.
    Permissions* permissions = nullptr;

    // Stateless services of other subsystems.
    std::function<void(const MediaItem&, bool includeFile)> copyToClipboard;
    std::function<std::vector<Url>()> clipboardFiles;
    // The image commands' reading of the clipboard; null: it holds nothing.
    std::function<ClipboardPicture()> clipboardPicture;
    // The desktop's open dialog for files of `types`, one or several, shown without blocking;
    // `done` gets the chosen files and is not called on cancel. Null: the tools that choose files
    // are not available.
    std::function<void(ChooserTypes types, bool multiple, std::function<void(const std::vector<Url>&)> done)>
        chooseFiles;
    // Replaces the clipboard's content with plain text.
    std::function<void(const std::string&)> copyText;
    // The colour sampler over every display: calls `done` once with the colour the user clicked,
    // as 0…1 components of sRGB, or with nothing when the user cancelled or sampling could not
    // start. May call back on any thread. Null: the colour command is not available.
    std::function<void(std::function<void(std::optional<std::array<double, 3>>)> done)> sampleColor;
    // The QR payloads of an image file, in the order found; blocks, throws with a description.
    std::function<std::vector<std::string>(const Url& file)> readCodes;
    // Null: image combining is not available.
    CombineImages combineImages;
    // Reads the image and answers its recognised text in reading order; throws on failure.
    std::function<std::string(const Url& file, const std::vector<std::string>& languages)> recognizeText;
    std::function<void(const Url& from, const Url& to)> sidecarsFileMoved;
    // At quit: editing sessions no sidecar holds yet are written as their files' sidecars.
    std::function<void()> keepUnsavedEdits;
    std::function<void(int64_t days, const std::unordered_set<Url>& keep, Date now, const Url& folder)>
        cleanupUnsavedCaptures;
    std::function<void()> warmUpOverlays;
    // Once the process is idle after start-up, does ahead what the first editor would pay for;
    // `busy` holds it back while a capture or a recording is under way.
    std::function<void(std::function<bool()> busy)> warmUpEditor;
    // Drops the cached window list of the screen source, so the next capture reads it afresh.
    std::function<void()> invalidateScreenSource;

    // Platform.
    std::function<platform::ContentKind(const std::string& path)> contentKind;
    // Movies' sizes, lengths and first frames: card and history previews, the recorder's checks.
    std::shared_ptr<const platform::MovieReader> movies;
    std::function<void(const std::string& path)> removeFile;   // throws with a description
    std::function<void(const std::string& path)> moveToTrash;  // throws with a description
    std::function<bool()> trayAvailable;
    // Whether this process may read the screen now; unknown counts as yes.
    std::function<bool()> screenCaptureAllowed;
    std::function<void(AppearanceMode)> applyAppearance;
    // Ends the event loop; called after the teardown.
    std::function<void()> exitApplication;
};

}  // namespace capture::app
