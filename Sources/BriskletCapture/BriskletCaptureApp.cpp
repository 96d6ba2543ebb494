#include "BriskletCapture/BriskletCaptureApp.h"

#include "BriskletCapture/Sharing/PersonalStorage.h"
#include "Platform/Desktop/SecretStore.h"
#include "Platform/Qt/QtCaptionTypesetter.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "BriskletCapture/AppDelegate.h"
#include "BriskletCapture/Capture/CaptureController.h"
#include "BriskletCapture/Capture/CaptureFolder.h"
#include "BriskletCapture/Capture/CaptureFolderAccess.h"
#include "BriskletCapture/Capture/Markup/InlineMarkupSession.h"
#include "BriskletCapture/Capture/Selection/OverlayPool.h"
#include "BriskletCapture/Capture/Selection/OverlaySelectionPresenter.h"
#include "BriskletCapture/Capture/TextCapture.h"
#include "BriskletCapture/Editor/Bars/EditorDragHandle.h"
#include "BriskletCapture/Editor/EditorClipboard.h"
#include "BriskletCapture/Library/Cards/QuickAccess.h"
#include "BriskletCapture/Library/History/HistoryPanelController.h"
#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Library/MediaFiles.h"
#include "BriskletCapture/Library/Pins/PinController.h"
#include "BriskletCapture/Recording/Chrome/RecordingChromePanels.h"
#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"

#include "BriskletCapture/Editor/EditorWarmUp.h"
#include "BriskletCapture/Editor/EditorWindowServices.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Library/MediaLibrary.h"
#include "BriskletCapture/Services/AppSound.h"
#include "BriskletCapture/Services/CanberraSoundPlayer.h"
#include "BriskletCapture/Services/DocumentWindows.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Services/LegibilityCensus.h"
#include "BriskletCapture/Services/QtAlertPresenter.h"
#include "BriskletCapture/Services/QtTranslations.h"
#include "BriskletCapture/Services/WindowTable.h"
#include "BriskletCapture/Shell/NoticePanelPresenter.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "BriskletCapture/Shell/QuitRequests.h"
#include "BriskletCapture/Shell/ShellWindows.h"
#include "BriskletCapture/Shell/StatusItemController.h"
#include "BriskletCapture/Tools/ColorSampler.h"
#include "BriskletCapture/Tools/CommandLine.h"
#include "BriskletCapture/Tools/ImageCombiner.h"
#include "BriskletCapture/Tools/ScrollCapture.h"
#include "BriskletCapture/Video/VideoEditorWindow.h"
#include "BriskletCapture/Widgets/Appearance.h"
#include "BriskletCapture/Widgets/FocusRing.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Editor/EditorPreferences.h"
#include "CaptureCore/Editor/EditorSessions.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Editor/Storage/SidecarStore.h"
#include "CaptureCore/Files/ManagedCaptures.h"
#include "CaptureCore/Shared/AppFolders.h"

#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Version.h"
#include "Platform/Desktop/ContentType.h"
#include "Platform/Desktop/DesktopShortcutStore.h"
#include "Platform/FFmpeg/FFmpegMovieReader.h"
#include "Platform/Recognition/ApertiumTranslator.h"
#include "Platform/Recognition/ImageRecognition.h"

#include "BriskletCapture/Sharing/CaptureUpdater.h"
#include "CaptureCore/Shared/ProcessMemory.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Platform/Desktop/DesktopWallpaper.h"
#include "Platform/Desktop/ReduceMotion.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Process/SingleInstance.h"
#include "Platform/Process/TerminationSignals.h"
#include "Platform/Qt/Pasteboard.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Platform/Qt/QtScheduler.h"
#include "Platform/WindowSystem.h"
#include "Platform/X11/Display.h"

namespace capture::app {

namespace {

std::string workingDirectory() {
    std::string buffer(4096, '\0');
    if (!::getcwd(buffer.data(), buffer.size())) return "/";
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// The editor's sidecars live in "Sidecars" of the application data; the history and the launch
// clean-up remove those whose image went.
SidecarStore editSidecars() { return EditorSidecars::shared().store(); }

// The history panel over the library the delegate holds, with the desktop's clipboard, file
// manager and pointer.
std::function<std::shared_ptr<HistoryPanelService>(MediaLibraryService&, std::function<void(const MediaItem&)>)>
historyPanelFactory(std::shared_ptr<MediaLibrary> library, const AppDependencies& deps) {
    HistoryPanelController::Services services;
    services.model.scheduler = deps.scheduler;
    services.model.clock = deps.clock;
    services.model.alerts = deps.alerts;
    services.model.copyItem = [](const MediaItem& item, bool includeFile) {
        return MediaClipboard::copy(item, includeFile);
    };
    services.model.copyFiles = [](const std::vector<MediaItem>& items) { return MediaClipboard::copyFiles(items); };
    services.model.copyString = [](const std::string& text) {
        auto content = std::make_unique<QMimeData>();
        content->setText(QString::fromStdString(text));
        platform::SystemPasteboard::general().setContent(std::move(content));
    };
    services.model.includeFileWithImage = [] { return CapturePreferences::box().load().copyFileAlongsideImage; };
    services.model.reveal = [revealer = std::make_shared<DesktopFileRevealer>()](const std::vector<Url>& files) {
        revealer->revealFiles(files);
    };
    services.model.readable = [](const std::string& path) { return ::access(path.c_str(), R_OK) == 0; };
    services.thumbnails = {library->thumbnailFolder(), nullptr, deps.movies, deps.background};
    services.presses = platform::windowSystem::pointerPresses();
    return [library, services](MediaLibraryService&, std::function<void(const MediaItem&)> edit) {
        return std::shared_ptr<HistoryPanelService>(HistoryPanelController::create(library, std::move(edit), services));
    };
}

}  // namespace

// Made after the application object, since the hot keys and the status item live on its event
// loop.
AppDependencies BriskletCaptureApp::productionDependencies() {
    AppDependencies deps;
    deps.clock = SystemClock::shared();
    deps.scheduler = std::make_shared<platform::QtScheduler>();
    deps.background = std::make_shared<TaskPoolExecutor>();
    deps.shortVersion = kAppVersion;
#ifdef BRISKLET_BUILD_NUMBER
    deps.build = BRISKLET_BUILD_NUMBER;
#endif
    deps.makeCapture = [scheduler = deps.scheduler, background = deps.background](AppBus& bus) {
        ScreenSource::setOptionsProvider([] {
            const CapturePreferences prefs = CapturePreferences::box().load();
            return ContentOptions{prefs.includeOwnApp, prefs.hideDesktopIcons, prefs.hideWidgets};
        });
        auto folder = std::make_shared<CaptureFolder>(CaptureFolder::standard());
        CaptureController::Services services;
        services.bus = &bus;
        services.background = background;
        services.scheduler = scheduler;
        services.permissions = &Permissions::shared();
        services.exportFolder = [folder] { return folder->resolve(); };
        services.selection = std::make_shared<OverlaySelectionPresenter>();
        std::shared_ptr<TextCapture> text = TextCapture::create(TextCapture::standardServices(bus, background));
        services.recognize = [text](const Image& image) { text->recognize(image); };
        services.cutout = [](const Image& image, bool tight) { return platform::ImageRecognition::cutout(image, tight); };
        // The translate mode hands its saved capture to the shell, which recognises its text and
        // opens the translation panel over it.
        services.translate = [bus = &bus](const Url& file) { bus->translateImage(file); };
        services.revealer = std::make_shared<DesktopFileRevealer>();
        services.markup = [](std::shared_ptr<InlineMarkup> markup, const Rect& bounds,
                             std::function<void(std::optional<InlineMarkupOutput>)> completion) -> std::shared_ptr<void> {
            return InlineMarkupSession::open(std::move(markup), bounds, std::move(completion));
        };
        // On the controller's background task, with the editor preferences as they are now.
        services.applyDefaultPreset = [](const Url& file) {
            return EditorSidecars::shared().applyDefaultPreset(file, EditorPreferences::box().load());
        };
        return std::shared_ptr<CaptureService>(CaptureController::create(std::move(services)));
    };
    deps.makeScrollCapture = [scheduler = deps.scheduler, background = deps.background](
                                 AppBus& bus, CaptureService* capture) -> std::shared_ptr<ScrollCaptureService> {
        return ScrollCapture::create(ScrollCapture::standardServices(bus, capture, background, scheduler));
    };
    deps.movies = std::make_shared<platform::FFmpegMovieReader>();
    deps.makeQuickAccess = [scheduler = deps.scheduler, clock = deps.clock,
                            movies = deps.movies](AppBus& bus) -> std::shared_ptr<QuickAccessService> {
        QuickAccess::Services services;
        services.bus = &bus;
        services.clock = clock;
        services.scheduler = scheduler;
        services.opener = std::make_shared<DesktopUrlOpener>();
        services.revealer = std::make_shared<DesktopFileRevealer>();
        services.captureFolder = CaptureFolderSteps::of(std::make_shared<CaptureFolder>(CaptureFolder::standard()));
        services.thumbnail = [movies](const MediaItem& item, int maxPixels,
                                      std::function<void(std::optional<Image>)> done) {
            MediaFiles::thumbnail(item, maxPixels, movies, std::move(done));
        };
        services.reduceMotion = [] { return platform::ReduceMotion::current(); };
        services.removeFile = platform::removeFile;
        PinServices pins;
        pins.bus = &bus;
        pins.scheduler = scheduler;
        pins.reduceMotion = services.reduceMotion;
        pins.revealer = services.revealer;
        pins.captureFolder = services.captureFolder;
        services.pins = PinController::create(std::move(pins));
        return QuickAccess::create(std::move(services));
    };
    deps.alerts = std::make_shared<QtAlertPresenter>();
    deps.makeRecording = [scheduler = deps.scheduler, background = deps.background, alerts = deps.alerts](
                             AppBus& bus, CaptureService* capture) -> std::shared_ptr<RecordingService> {
        return RecordingController::create(recordingStandardServices(bus, capture, background, scheduler, alerts));
    };
    deps.notices = std::make_shared<NoticePanelPresenter>();
    // A new capture: the file was just encoded from the grabbed pixels.
    deps.copyToClipboard = [](const MediaItem& item, bool includeFile) {
        MediaClipboard::copy(item, includeFile, platform::SystemPasteboard::general(),
                             MediaClipboard::Source::ownEncoding);
    };
    deps.clipboardFiles = [] { return MediaClipboard::referencedFiles(); };
    deps.clipboardPicture = [] {
        ClipboardPicture picture;
        const QMimeData* content = QGuiApplication::clipboard()->mimeData();
        if (!content) return picture;
        picture.hasUrls = content->hasUrls();
        // The editor's own reading: within its size limits.
        if (auto read = EditorClipboard().picture()) picture.image = std::move(read->bitmap);
        return picture;
    };
    deps.chooseFiles = [](ChooserTypes types, bool multiple, std::function<void(const std::vector<Url>&)> done) {
        const QString filter = types == ChooserTypes::images
                                   ? imageFileFilter()
                                   // Every container the editor's reader opens, and GIFs for the resize tool.
                                   : QStringLiteral("동영상 및 GIF (*.mp4 *.MP4 *.mov *.MOV *.m4v *.M4V *.mkv *.MKV "
                                                    "*.webm *.WEBM *.avi *.AVI *.3gp *.3GP *.gif *.GIF)");
        // Not modal: the tray keeps working while the dialog is open. It starts where the captures
        // are, as the folder choosers do, never in the process's working folder.
        const std::string captures = CapturePreferences::box().load().folder.path();
        const QString start = QString::fromStdString(isDirectory(captures) ? captures : AppFolders::homeDirectory());
        auto* dialog = new QFileDialog(nullptr, QString(), start, filter);
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [done = std::move(done)](const QStringList& paths) {
            std::vector<Url> files;
            for (const QString& path : paths) files.push_back(Url::fileURL(path.toStdString()));
            done(files);
        });
        dialog->open();
        dialog->raise();
        dialog->activateWindow();
    };
    deps.copyText = [](const std::string& text) {
        auto content = std::make_unique<QMimeData>();
        content->setText(QString::fromStdString(text));
        platform::SystemPasteboard::general().setContent(std::move(content));
    };
    deps.sampleColor = [](ColorSampler::Completion done) { ColorSampler::sample(std::move(done)); };
    deps.readCodes = [](const Url& file) { return platform::ImageRecognition::codes(file); };
    deps.recognizeText = TextCapture::recognizeFile;
    deps.combineImages = [](const std::vector<Url>& files, const CombineOptions& options, const Url& folder,
                            bool editable, Date date) {
        return editable ? ImageCombiner::combineEditable(files, options, folder, date)
                        : ImageCombiner::combine(files, options, folder, date);
    };
    // The hot keys follow the preference at every registration, so a change applies at once.
    deps.shortcuts = std::make_shared<GlobalShortcuts>(
        platform::windowSystem::hotKeys(),
        GlobalShortcuts::Options{nullptr, [] { return CapturePreferences::box().load().useShortcuts; }});
    auto statusItem = std::make_shared<StatusItemController>(StatusItemController::Options{
        deps.scheduler, {}, [](std::string_view symbol) { return SymbolIcons::icon(symbol); }});
    deps.statusMenu = statusItem;
    deps.permissions = &Permissions::shared();
    deps.screenCaptureAllowed = [] { return Permissions::shared().screenCaptureAllowed(); };
    deps.contentKind = platform::contentKind;
    deps.removeFile = platform::removeFile;
    deps.moveToTrash = platform::moveToTrash;
    deps.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    deps.applyAppearance = Appearance::apply;
    deps.warmUpOverlays = [] { OverlayPool::shared().warmUp(); };
    deps.warmUpEditor = [](std::function<bool()> busy) { EditorWarmUp::start(std::move(busy)); };
    deps.cleanupUnsavedCaptures = [](int64_t days, const std::unordered_set<Url>& keep, Date now,
                                     const Url& folder) {
        ManagedCaptures::cleanup(static_cast<int>(std::min<int64_t>(days, INT_MAX)), keep, now, folder);
        // The same background pass drops edit sidecars whose image is gone: their base would
        // otherwise keep what a redaction covered after the image itself was deleted.
        editSidecars().removeOrphans();
    };
    deps.exitApplication = [] { QCoreApplication::exit(0); };
    EditorSidecars::shared().setFlatten([](const AnnotationDocument& doc, const Image& base, bool autoExpand) {
        return EditorRenderer::exportImage(doc, base, std::nullopt, autoExpand);
    });
    // A renamed capture keeps its sidecar and its editing session.
    deps.sidecarsFileMoved = [](const Url& from, const Url& to) { EditorSidecars::shared().fileMoved(from, to); };
    deps.keepUnsavedEdits = [] { EditorSessions::shared().keepAsSidecars(); };
    // The history starts opening its database now, in the background; the launch's recovery prompt
    // and maintenance wait for the outcome.
    MediaLibrary::Dependencies history;
    history.folder = AppFolders::support();
    history.managedFolder = AppFolders::managedCaptures();
    history.scheduler = deps.scheduler;
    history.background = deps.background;
    history.clock = deps.clock;
    history.movies = deps.movies;
    history.alerts = deps.alerts;
    history.clipboardFiles = deps.clipboardFiles;
    history.removeFile = platform::removeFile;
    history.moveToTrash = platform::moveToTrash;
    history.terminate = [] { QCoreApplication::exit(0); };
    auto library = MediaLibrary::create(std::move(history));
    // An image the history deletes takes its edit sidecar with it: the sidecar's base holds the
    // pixels before any redaction.
    library->onImageRemoved = [sidecars = editSidecars()](
                                  const Url& file) { sidecars.remove(file.path()); };
    ShellWindows::Dependencies shell;
    shell.library = library;
    // The keys of the user's bucket live in the desktop's secret store, never in a file.
    auto storage = PersonalStorage::create({nullptr, std::make_shared<platform::LibsecretStore>(), deps.background,
                                            deps.clock, nullptr});
    shell.storage = storage;
    shell.devices = [] { return &CaptureDeviceList::shared(); };
    deps.storage = storage;
    deps.updater = CaptureUpdater::create(
        CaptureUpdater::productionServices(&UserDefaults::standard(), deps.clock, deps.scheduler, deps.background));
    deps.makeHistoryPanel = historyPanelFactory(library, deps);
    deps.library = std::move(library);
    EditorAssets::shared().setWallpaperLocator(
        [wallpaper = std::make_shared<platform::GSettingsDesktopWallpaper>()] { return wallpaper->pictureURL(); });
    shell.clock = deps.clock;
    shell.scheduler = deps.scheduler;
    shell.background = deps.background;
    shell.version = AppDelegate::versionText(deps.shortVersion, deps.build);
    shell.alerts = deps.alerts;
    shell.permissions = &Permissions::shared();
    shell.captureFolder = std::make_shared<CaptureFolderChooserAccess>();
    // The desktop's own screenshot keys, read afresh each time a warning is shown.
    shell.systemShortcuts = platform::desktopScreenshotKeys;
    // One table for every window, so the activation policy follows all of them.
    shell.table = std::make_shared<WindowTable>();
    auto documents = std::make_shared<DocumentWindows>(AppBus::shared(), shell.table);
    documents->makeMenuBar = [weak = std::weak_ptr<StatusItemController>(statusItem)](QWidget* window) {
        auto menus = weak.lock();
        return menus ? menus->makeMenuBar(window) : nullptr;
    };
    documents->translator = std::make_shared<platform::ApertiumTranslator>();
    // Movies and GIFs: the movie editor or the GIF tool, by what the file holds.
    documents->makeVideoEditor = [](const Url& url, std::function<void(const MediaItem&)> finished) -> QWidget* {
        return new VideoEditorView(url, std::move(finished));
    };
    shell.documents = documents;
    deps.windows = ShellWindows::create(std::move(shell));
    return deps;
}

namespace {

std::vector<Url> fileUrls(const std::vector<std::string>& paths) {
    std::vector<Url> urls;
    for (const std::string& path : paths) urls.push_back(Url::fileURL(path));
    return urls;
}

int runApplication(int argc, char** argv) {
    if (!platform::x11DisplayAvailable()) {
        const std::string name = platform::displayName();
        if (name.empty())
            std::cerr << "브리스클릿 캡처를 시작하지 못했어요: X11 디스플레이가 없어요 (DISPLAY가 설정되지 "
                         "않았어요).\n";
        else
            std::cerr << "브리스클릿 캡처를 시작하지 못했어요: X11 디스플레이 " << name
                      << "에 연결할 수 없어요.\n";
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisklet Capture"));
    QApplication::setApplicationVersion(QString::fromUtf8(kAppVersion));
    // The installed desktop entry: its StartupWMClass is the application name above.
    QGuiApplication::setDesktopFileName(QStringLiteral("brisklet-capture"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt has taken its own options out of the arguments by now.
    std::vector<std::string> arguments;
    const QStringList qtArguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qtArguments.size(); ++i) arguments.push_back(qtArguments[i].toStdString());
    const std::vector<std::string> files =
        BriskletCaptureApp::documentArguments(arguments, workingDirectory());

    // A relaunch starts us while the old instance still holds the lock: wait for it to go
    // instead of handing ourselves over to an instance that is about to quit.
    if (std::optional<qint64> predecessor = Permissions::takeRelaunchPredecessor()) {
        for (int waited = 0; waited < 200 && ::kill(static_cast<pid_t>(*predecessor), 0) == 0; ++waited)
            ::usleep(50'000);
    }
    platform::SingleInstance instance(platform::SingleInstance::defaultOptions());
    switch (instance.start()) {
        case platform::SingleInstance::Role::secondary: {
            platform::SingleInstance::Message message;
            message.kind = files.empty() ? platform::SingleInstance::Message::Kind::reopen
                                         : platform::SingleInstance::Message::Kind::open;
            message.files = files;
            if (instance.handOff(message)) return 0;
            std::cerr << "브리스클릿 캡처가 이미 실행 중이지만 연결하지 못했어요: " << instance.error()
                      << "\n";
            return 1;
        }
        case platform::SingleInstance::Role::unavailable:
            logEvent("app", "single instance unavailable: " + instance.error(), Diagnostics::Level::warning);
            break;
        case platform::SingleInstance::Role::primary:
            break;
    }

    // Qt's own dialogs in the interface's language, Korean whatever the system's locale.
    const QString translation = QtTranslations::install(app, QLocale(QLocale::Korean, QLocale::SouthKorea));
    QtTranslations::adaptFileDialogs(app);
    FocusRing::install(app);
    if (translation.isEmpty())
        logEvent("app", "Qt's translations are not installed: its own dialogs speak English",
                 Diagnostics::Level::warning);
    else
        logEvent("app", "Qt translation " + translation.toStdString(), Diagnostics::Level::info);

    MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
    // Video frames get their captions from Qt's text layout, on whichever thread renders them.
    VideoTreatment::setCaptionTypesetter(std::make_shared<platform::QtCaptionTypesetter>());
    AppSound::configure(std::make_shared<CanberraSoundPlayer>(),
                        SoundGate{[] { return CapturePreferences::box().load().playSounds; },
                                  [] { return CapturePreferences::box().load().cardSounds; },
                                  [] { return platform::ReduceMotion::current(); }});
    std::shared_ptr<AppDelegate> delegate = AppDelegate::create(BriskletCaptureApp::productionDependencies());
    std::weak_ptr<AppDelegate> weak = delegate;

    instance.onMessage = [weak](const platform::SingleInstance::Message& message) {
        auto self = weak.lock();
        if (!self) return;
        if (message.kind == platform::SingleInstance::Message::Kind::open)
            self->openFiles(fileUrls(message.files));
        else
            self->applicationShouldHandleReopen(self->hasVisibleWindows());
    };

    QuitRequests quitRequests(weak);
    app.installEventFilter(&quitRequests);
    // An editor's picture dragged out lands in other programs only.
    OwnDropRefusal ownDrops;
    app.installEventFilter(&ownDrops);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [weak](QSessionManager& manager) {
        auto self = weak.lock();
        if (self && manager.allowsInteraction() && !self->applicationShouldTerminate()) manager.cancel();
    });
    // A signal ends the process whatever it is doing; the session still ends cleanly.
    platform::TerminationSignals terminationSignals([weak](int) {
        if (auto self = weak.lock()) self->applicationWillTerminate();
        QCoreApplication::exit(0);
    });

#ifdef BRISKLET_TEST_HOOKS
    LegibilityCensus::installHook(&app);
#endif
    QTimer::singleShot(0, &app, [weak, files] {
        auto self = weak.lock();
        if (!self) return;
        self->applicationDidFinishLaunching();
        if (!files.empty()) self->openFiles(fileUrls(files));
    });
    app.exec();
    delegate->applicationWillTerminate();
    // Settings are written in the background; what the last moments changed reaches the disk
    // before the process goes, whether it quit or was sent a termination signal.
    UserDefaults::standard().flush();
    // Work posted from now on waits in the backlog instead of reaching a loop that has ended.
    MainActor::setExecutor(nullptr);
    return 0;
}

}  // namespace

BriskletCaptureApp::LaunchMode BriskletCaptureApp::launchMode(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments[0] == "--cli") return LaunchMode::commandLine;
    if (!arguments.empty() && arguments[0] == "--check-screen") return LaunchMode::checkScreen;
    return LaunchMode::application;
}

std::vector<std::string> BriskletCaptureApp::documentArguments(const std::vector<std::string>& arguments,
                                                               const std::string& workingDirectory) {
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        if (argument.empty() || argument[0] == '-') continue;
        files.push_back(argument[0] == '/'
                            ? standardizedPath(argument)
                            : standardizedPath(appendingPathComponent(workingDirectory, argument)));
    }
    return files;
}

int BriskletCaptureApp::main(int argc, char** argv) {
    ProcessMemory::limitRetention();
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (launchMode(arguments)) {
        case LaunchMode::commandLine: {
            std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
            const int status = CommandLine::run(rest, std::cout, std::cerr);
            std::cout.flush();
            std::exit(status);
        }
        case LaunchMode::checkScreen:
            std::exit(platform::windowSystem::screenAccess()->check().allowed ? 0 : 1);
        case LaunchMode::application:
            break;
    }
    const int status = runApplication(argc, argv);
    // The windows are gone by now and have cancelled their exports; what the pool still runs (an
    // export closing its file, a thumbnail) ends before the exit handlers take down the statics
    // and libraries it uses. Cancelled work ends within a frame; the limit is for work that hangs.
    if (!TaskPool::shared().waitUntilIdle(std::chrono::seconds(5)))
        logEvent("app", "background work still running at exit", Diagnostics::Level::warning);
    return status;
}

}  // namespace capture::app
