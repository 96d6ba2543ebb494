#pragma once
// One application delegate over fakes of every service, a private defaults file and log folder,
// a manual scheduler and manual executors for the main actor and for detached work.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "BriskletCapture/AppDelegate.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Tools/TextRecognition.h"
#include "Support/FakeAppServices.h"
#include "Support/TempDir.h"

namespace capture::test {

struct Cleanup {
    int64_t days;
    std::unordered_set<Url> keep;
    Date now;
    Url folder;
};

class Shell {
public:
    Shell() {
        MainActor::setExecutor(main);
        library = std::make_shared<FakeLibrary>(calls);
        shortcuts = std::make_shared<FakeShortcuts>(calls);
        storage = std::make_shared<FakeStorage>(calls);
        updater = std::make_shared<FakeUpdater>(calls);
        statusMenu = std::make_shared<FakeStatusMenu>(calls);
        windows = std::make_shared<FakeWindows>(calls);
        notices = std::make_shared<FakeNotices>();
        alerts = std::make_shared<FakeAlerts>();
    }
    ~Shell() { MainActor::setExecutor(nullptr); }

    // Every service present; tests take away what they need absent.
    app::AppDependencies dependencies() {
        app::AppDependencies d;
        d.bus = &bus;
        d.registry = &registry;
        d.defaults = &defaults;
        d.diagnostics = &diagnostics;
        d.clock = scheduler->clock();
        d.scheduler = scheduler;
        d.background = background;
        d.shortVersion = shortVersion;
        d.build = build;
        d.library = library;
        d.shortcuts = shortcuts;
        d.storage = storage;
        d.updater = updater;
        // The wiring of every command is under test, also of those whose feature is still to come.
        d.commands.everyFeatureBuilt = true;
        d.makeHistoryPanel = [this](app::MediaLibraryService&, std::function<void(const MediaItem&)> edit) {
            calls.add("make.historyPanel");
            historyPanel = std::make_shared<FakeHistoryPanel>(calls, std::move(edit));
            return historyPanel;
        };
        d.makeQuickAccess = [this](app::AppBus&) {
            calls.add("make.quickAccess");
            quickAccess = std::make_shared<FakeQuickAccess>(calls);
            return quickAccess;
        };
        d.makeCapture = [this](app::AppBus&) {
            calls.add("make.capture");
            capture = std::make_shared<FakeCapture>(calls);
            return capture;
        };
        d.makeRecording = [this](app::AppBus&, app::CaptureService* c) {
            calls.add("make.recording");
            EXPECT_EQ(c, capture.get()) << "the recording controller gets the capture controller";
            recording = std::make_shared<FakeRecording>(calls);
            return recording;
        };
        d.makeScrollCapture = [this](app::AppBus&, app::CaptureService*) {
            calls.add("make.scrollCapture");
            scroll = std::make_shared<FakeScroll>(calls);
            return scroll;
        };
        d.statusMenu = statusMenu;
        d.windows = windows;
        d.notices = notices;
        d.alerts = alerts;
        d.copyToClipboard = [this](const MediaItem& item, bool includeFile) {
            calls.add("clipboard.copy");
            copied.emplace_back(item, includeFile);
        };
        d.clipboardFiles = [this] { return clipboard; };
        d.recognizeText = [this](const Url& file, const std::vector<std::string>& languages) {
            recognizedLanguages = languages;
            if (recognitionFailure) throw std::runtime_error(*recognitionFailure + " " + file.lastPathComponent());
            if (!recognition) throw TextRecognition::RecognitionError(TextRecognition::RecognitionError::noText);
            return *recognition;
        };
        d.sidecarsFileMoved = [this](const Url& from, const Url& to) {
            calls.add("sidecars.fileMoved");
            sidecarMoves.emplace_back(from, to);
        };
        d.keepUnsavedEdits = [this] { calls.add("editor.keepUnsavedEdits"); };
        d.cleanupUnsavedCaptures = [this](int64_t days, const std::unordered_set<Url>& keep, Date now,
                                          const Url& folder) {
            cleanups.push_back({days, keep, now, folder});
        };
        d.warmUpOverlays = [this] { calls.add("overlays.warmUp"); };
        d.warmUpEditor = [this](std::function<bool()> busy) {
            calls.add("editor.warmUp");
            editorWarmUpBusy = std::move(busy);
        };
        d.invalidateScreenSource = [this] { calls.add("screenSource.invalidate"); };
        d.screenCaptureAllowed = [this] { return screenAllowed; };
        d.contentKind = platform::contentKind;
        d.removeFile = [this](const std::string& path) {
            calls.add("files.remove");
            if (!removeError.empty()) throw std::runtime_error(removeError);
            std::filesystem::remove(path);
        };
        d.moveToTrash = [this](const std::string& path) {
            calls.add("files.trash");
            if (!trashError.empty()) throw std::runtime_error(trashError);
            trashed.push_back(path);
        };
        d.chooseFiles = [this](app::ChooserTypes types, bool multiple,
                               std::function<void(const std::vector<Url>&)> done) {
            calls.add("files.choose");
            choosers.push_back({types, multiple, std::move(done)});
        };
        d.copyText = [this](const std::string& text) {
            calls.add("clipboard.text");
            copiedTexts.push_back(text);
        };
        d.sampleColor = [this](std::function<void(std::optional<std::array<double, 3>>)> done) {
            calls.add("sampler.sample");
            samplings.push_back(std::move(done));
        };
        d.readCodes = [this](const Url& file) {
            codesRead.push_back(file);
            if (codeFailure) throw std::runtime_error(*codeFailure);
            return codes;
        };
        d.trayAvailable = [this] { return trayAvailable; };
        d.applyAppearance = [this](app::AppearanceMode mode) { appearances.push_back(mode); };
        d.exitApplication = [this] { calls.add("exit"); };
        return d;
    }

    std::shared_ptr<app::AppDelegate> make(app::AppDependencies d) {
        delegate = app::AppDelegate::create(std::move(d));
        return delegate;
    }
    std::shared_ptr<app::AppDelegate> make() { return make(dependencies()); }
    // A delegate that has run its start-up sequence.
    std::shared_ptr<app::AppDelegate> launch(app::AppDependencies d) {
        make(std::move(d));
        delegate->applicationDidFinishLaunching();
        return delegate;
    }
    std::shared_ptr<app::AppDelegate> launch() { return launch(dependencies()); }

    CapturePreferences preferences() { return CapturePreferences::box(defaults).load(); }
    void setPreferences(const std::function<void(CapturePreferences&)>& change) {
        CapturePreferences p = preferences();
        change(p);
        CapturePreferences::box(defaults).save(p);
    }

    std::string logText() {
        diagnostics.flush();
        std::string text;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("logs"), ec)) {
            if (entry.path().extension() != ".log") continue;
            std::ifstream in(entry.path());
            std::stringstream s;
            s << in.rdbuf();
            text += s.str();
        }
        return text;
    }
    size_t logCount(const std::string& needle) {
        const std::string text = logText();
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }
    std::string markerPath() const { return dir.file("logs/session.running"); }

    // An item whose file exists (unless `write` is false) in the test folder or, when asked,
    // in the managed folder of unsaved captures.
    MediaItem item(const std::string& name, MediaItem::Kind kind = MediaItem::Kind::image,
                   MediaItem::Source source = MediaItem::Source::area, bool write = true,
                   bool temporary = false) {
        std::string path;
        if (temporary) {
            std::string folder = AppFolders::managedCaptures().path();
            createDirectories(folder);
            path = appendingPathComponent(folder, name);
        } else {
            path = dir.file(name);
        }
        if (write) std::ofstream(path) << "bytes";
        MediaItem i;
        i.id = Uuid::random();
        i.url = Url::fileURL(path);
        i.kind = kind;
        i.source = source;
        return i;
    }

    TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    Diagnostics diagnostics{dir.file("logs"), "UTC"};
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    app::AppBus bus;
    app::ActionRegistry registry;
    CallLog calls;
    std::string shortVersion = "1.4.2";
    std::optional<std::string> build = "57";

    std::shared_ptr<FakeLibrary> library;
    std::shared_ptr<FakeShortcuts> shortcuts;
    std::shared_ptr<FakeStorage> storage;
    std::shared_ptr<FakeUpdater> updater;
    std::shared_ptr<FakeStatusMenu> statusMenu;
    std::shared_ptr<FakeWindows> windows;
    std::shared_ptr<FakeNotices> notices;
    std::shared_ptr<FakeAlerts> alerts;
    std::shared_ptr<FakeHistoryPanel> historyPanel;
    std::shared_ptr<FakeQuickAccess> quickAccess;
    std::shared_ptr<FakeCapture> capture;
    // What the editor's warm-up was given to hold it back.
    std::function<bool()> editorWarmUpBusy;
    std::shared_ptr<FakeRecording> recording;
    std::shared_ptr<FakeScroll> scroll;

    std::vector<std::pair<MediaItem, bool>> copied;
    struct Chooser {
        app::ChooserTypes types;
        bool multiple;
        std::function<void(const std::vector<Url>&)> done;
    };
    std::vector<Chooser> choosers;
    std::vector<std::string> copiedTexts;
    std::vector<std::function<void(std::optional<std::array<double, 3>>)>> samplings;
    std::vector<Url> codesRead;
    std::vector<std::string> codes;
    std::optional<std::string> codeFailure;
    std::vector<Url> clipboard;
    std::optional<std::string> recognition = std::string("인식한 글자");
    // When set, recognition fails with this description (and the file's name) instead.
    std::optional<std::string> recognitionFailure;
    std::vector<std::string> recognizedLanguages;
    std::vector<std::pair<Url, Url>> sidecarMoves;
    std::vector<Cleanup> cleanups;
    std::string removeError, trashError;
    std::vector<std::string> trashed;
    bool trayAvailable = true;
    bool screenAllowed = true;
    std::vector<app::AppearanceMode> appearances;

    std::shared_ptr<app::AppDelegate> delegate;
};

}  // namespace capture::test
