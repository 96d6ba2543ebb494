#include "BriskletCapture/AppDelegate.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "BriskletCapture/Recording/RecordingFinisher.h"
#include "BriskletCapture/Recording/RecordingGIFConversion.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/EditorPreferences.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Tools/TextRecognition.h"

namespace capture::app {

namespace {

constexpr const char* kLastVersionKey = "app.lastVersion";
constexpr const char* kOnboardingDoneKey = "app.onboardingDone";
constexpr double kLaunchTaskDelay = 0.3;

bool sessionIsActive(RecordingState state) {
    return state == RecordingState::recording || state == RecordingState::paused;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joinedNames(const std::vector<Url>& files) {
    std::string text;
    for (const Url& file : files) {
        if (!text.empty()) text += ", ";
        text += file.lastPathComponent();
    }
    return text;
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(AppDependencies dependencies) {
    std::shared_ptr<AppDelegate> delegate(new AppDelegate(std::move(dependencies)));
    if (delegate->deps_.statusMenu) delegate->deps_.statusMenu->attach(delegate);
    return delegate;
}

AppDelegate::AppDelegate(AppDependencies dependencies) : deps_(std::move(dependencies)) {
    bus_ = deps_.bus ? deps_.bus : &AppBus::shared();
    registry_ = deps_.registry ? deps_.registry : &ActionRegistry::shared();
    defaults_ = deps_.defaults ? deps_.defaults : &UserDefaults::standard();
    diagnostics_ = deps_.diagnostics ? deps_.diagnostics : &Diagnostics::shared();
    if (!deps_.clock) deps_.clock = SystemClock::shared();
}

AppDelegate::~AppDelegate() = default;

// MARK: version

std::string AppDelegate::versionText(const std::string& shortVersion,
                                     const std::optional<std::string>& build) {
    return (shortVersion.empty() ? std::string("dev") : shortVersion) + " (" + build.value_or("0") + ")";
}

std::string AppDelegate::version() const {
    return versionText(deps_.shortVersion, deps_.build);
}

std::string AppDelegate::shortVersion() const {
    return deps_.shortVersion.empty() ? "dev" : deps_.shortVersion;
}

// MARK: helpers

CapturePreferences AppDelegate::loadPreferences() const {
    return CapturePreferences::box(*defaults_).load();
}

void AppDelegate::log(std::string_view category, std::string_view message, Diagnostics::Level level) const {
    diagnostics_->log(level, std::string(category), std::string(message), deps_.clock->now());
}

int64_t AppDelegate::unsavedCaptureAgeLimit(int64_t retentionDays) {
    if (retentionDays == 0) return 3650;
    if (retentionDays < 2) return 1;
    return retentionDays;
}

// MARK: owned controllers

HistoryPanelService* AppDelegate::historyPanel() {
    if (!historyPanel_ && deps_.makeHistoryPanel && deps_.library) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        historyPanel_ = deps_.makeHistoryPanel(*deps_.library, [weak](const MediaItem& item) {
            if (auto self = weak.lock()) self->edit(item);
        });
    }
    return historyPanel_.get();
}

QuickAccessService* AppDelegate::quickAccess() {
    if (!quickAccess_ && deps_.makeQuickAccess) quickAccess_ = deps_.makeQuickAccess(*bus_);
    return quickAccess_.get();
}

CaptureService* AppDelegate::capture() {
    if (!capture_ && deps_.makeCapture) capture_ = deps_.makeCapture(*bus_);
    return capture_.get();
}

RecordingService* AppDelegate::recording() {
    if (!recording_ && deps_.makeRecording) {
        CaptureService* captureController = capture();
        recording_ = deps_.makeRecording(*bus_, captureController);
    }
    return recording_.get();
}

ScrollCaptureService* AppDelegate::scrollCapture() {
    if (!scrollCapture_ && deps_.makeScrollCapture) {
        CaptureService* captureController = capture();
        scrollCapture_ = deps_.makeScrollCapture(*bus_, captureController);
    }
    return scrollCapture_.get();
}

// MARK: start-up

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_) return;
    launched_ = true;

    // 1-5: the diagnostic log first, so everything after it can be logged.
    const CapturePreferences prefs = loadPreferences();
    diagnostics_->setEnabled(prefs.diagnostics);
    diagnostics_->setRetentionDays(
        static_cast<int>(std::clamp<int64_t>(prefs.diagnosticsDays, INT_MIN, INT_MAX)));
    diagnostics_->prune(deps_.clock->now());
    previousSessionCrashed_ = diagnostics_->beginSession();
    log("app", "launch " + version());

    // 6-7
    applyAppearance(prefs.appearance);
    bindFeatures();

    // 8-9, once the history's store has opened in the background: its check of the whole file
    // takes seconds on years of history, and the hot keys below are registered meanwhile. The
    // clean-up waits too, so that it keeps the files of the history's items.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    if (deps_.library) {
        deps_.library->whenOpen([weak] {
            auto self = weak.lock();
            if (!self) return;
            self->deps_.library->resolveOpenFailureIfNeeded();
            self->deps_.library->startMaintenance();
            self->scheduleUnsavedCleanup();
        });
    } else {
        scheduleUnsavedCleanup();
    }
    recoverWorkingMovies();

    // 10-12
    if (deps_.statusMenu) deps_.statusMenu->installApplicationMenu();
    registerActions();
    if (deps_.statusMenu) deps_.statusMenu->createStatusItem("브리스클릿 캡처", prefs.showMenuBarIcon);
    if (prefs.showMenuBarIcon) reportTrayUnavailable();

    // 13-14
    if (RecordingService* rec = recording()) {
        rec->onStateChange = [weak] {
            if (auto self = weak.lock()) self->recordingStateChanged();
        };
    }
    if (deps_.statusMenu) {
        deps_.statusMenu->updateStatus();
        deps_.statusMenu->rebuildCaptureMenu();
        deps_.statusMenu->rebuildRecordingMenu();
    }

    // 15-17
    if (deps_.warmUpOverlays) deps_.warmUpOverlays();
    if (deps_.warmUpEditor) {
        deps_.warmUpEditor([weak] {
            auto self = weak.lock();
            return !self || self->capturing();
        });
    }
    if (deps_.library && deps_.library->openAtLaunch()) {
        if (HistoryPanelService* panel = historyPanel()) panel->show(false);
    }
    if (deps_.updater) {
        deps_.updater->terminate = [weak] {
            if (auto self = weak.lock()) self->requestTermination();
        };
        deps_.updater->quitRefusal = [weak]() -> std::optional<std::string> {
            auto self = weak.lock();
            if (!self || !self->recording_) return std::nullopt;
            const RecordingState state = self->recording_->state();
            if (state == RecordingState::recording || state == RecordingState::paused ||
                state == RecordingState::saving)
                return std::string("녹화 중에는 업데이트를 설치할 수 없어요. 녹화를 저장한 뒤 다시 시도해 주세요.");
            if (RecordingGIFConversion::running() > 0)
                return std::string("GIF를 만드는 중에는 업데이트를 설치할 수 없어요. GIF가 완성된 뒤 다시 시도해 주세요.");
            return std::nullopt;
        };
        deps_.updater->startAutomaticChecks();
    }

    // 18: the launch task holds the delegate until it has run.
    const bool crashed = previousSessionCrashed_;
    deps_.scheduler->schedule(kLaunchTaskDelay,
                              [self = shared_from_this(), crashed] { self->runLaunchTask(crashed); });
}

void AppDelegate::reportTrayUnavailable() {
    if (!deps_.trayAvailable || deps_.trayAvailable()) return;
    notify("트레이 아이콘을 표시할 수 없어요",
           std::string("시스템 트레이가 없어 아이콘 없이 실행해요. 단축키는 그대로 쓸 수 있어요."));
}

int64_t AppDelegate::storedRetentionDays(UserDefaults& defaults) {
    // The history's own settings, read leniently: anything unreadable is the default of 30 days.
    constexpr int64_t fallback = 30;
    const std::optional<std::vector<uint8_t>> bytes = defaults.data("settings.history");
    if (!bytes) return fallback;
    try {
        const Json stored = coding::parse(std::string(bytes->begin(), bytes->end()));
        if (!stored.is_object()) return fallback;
        const auto it = stored.find("retentionDays");
        if (it == stored.end() || !it->is_number_integer()) return fallback;
        return std::clamp<int64_t>(it->get<int64_t>(), 0, 90);
    } catch (const std::exception&) {
        return fallback;
    }
}

void AppDelegate::scheduleUnsavedCleanup() {
    if (!deps_.cleanupUnsavedCaptures || !deps_.background) return;
    std::unordered_set<Url> keep;
    if (deps_.library)
        for (const MediaItem& item : deps_.library->items()) keep.insert(item.url.standardized());
    if (deps_.clipboardFiles)
        for (const Url& file : deps_.clipboardFiles()) keep.insert(file.standardized());
    // Without the history in this build nothing can be in it: its stored retention still applies.
    const int64_t days = unsavedCaptureAgeLimit(deps_.library ? deps_.library->retentionDays()
                                                              : storedRetentionDays(*defaults_));
    const Date now = deps_.clock->now();
    deps_.background->post([cleanup = deps_.cleanupUnsavedCaptures, days, keep = std::move(keep), now,
                            folder = AppFolders::managedCaptures()] { cleanup(days, keep, now, folder); });
}

void AppDelegate::recoverWorkingMovies() {
    if (!deps_.background) return;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The files' own times are the system's: what is older than this moment is not this run's.
    deps_.background->post([weak, recordings = AppFolders::defaultRecordings(), launch = Date::systemNow()] {
        std::vector<MediaItem> kept =
            VideoFiles::recoverWorkingFolder(recordings, RecordingFinisher::kPrefix, launch);
        if (kept.empty()) return;
        MainActor::post([weak, kept = std::move(kept)] {
            auto self = weak.lock();
            if (!self) return;
            for (const MediaItem& item : kept)
                if (self->bus_->record) self->bus_->record(item);
            self->notify(recoveredNotice, "끝나지 못한 녹화 " + std::to_string(kept.size()) + "개를 녹화 폴더에 저장했어요.");
        });
    });
}

void AppDelegate::recordingStateChanged() {
    RecordingService* rec = recording_.get();
    if (!rec) return;
    const bool active = sessionIsActive(rec->state());
    if (deps_.shortcuts) {
        const bool previous = deps_.shortcuts->sessionActive();
        deps_.shortcuts->setSessionActive(active);
        if (previous != active) deps_.shortcuts->registerKeys();
    }
    if (deps_.statusMenu) {
        deps_.statusMenu->updateStatus();
        deps_.statusMenu->rebuildRecordingMenu();
    }
}

void AppDelegate::runLaunchTask(bool crashed) {
    const std::string current = shortVersion();
    const std::optional<std::string> last = defaults_->string(kLastVersionKey);
    defaults_->setString(kLastVersionKey, current);

    if (!defaults_->boolean(kOnboardingDoneKey)) {
        if (deps_.windows) deps_.windows->showOnboarding();
        return;
    }
    // The switch is read again now: the user may have turned diagnostics off since start-up.
    if (crashed && loadPreferences().diagnostics) {
        if (deps_.windows) deps_.windows->offerReport();
        return;
    }
    if (last && *last != current && current != "dev") {
        if (deps_.windows) deps_.windows->showWhatsNew(current);
    }
}

// MARK: quitting

bool AppDelegate::applicationShouldTerminate() {
    if (recording_) {
        const RecordingState state = recording_->state();
        if (state == RecordingState::recording || state == RecordingState::paused ||
            state == RecordingState::saving) {
            notify("녹화를 먼저 종료해 주세요",
                   std::string("트레이 메뉴에서 녹화를 정지하고 저장한 뒤 종료할 수 있어요."));
            return false;
        }
    }
    // Quitting now would leave the GIF of a recording half-written in the working folder.
    if (RecordingGIFConversion::running() > 0) {
        notify("GIF를 만드는 중이에요", std::string("GIF가 완성된 뒤 종료할 수 있어요."));
        return false;
    }
    return true;
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    if (deps_.shortcuts) {
        deps_.shortcuts->end();
        deps_.shortcuts->clearRegistrations();
        deps_.shortcuts->removeHandler();
    }
    if (quickAccess_) quickAccess_->cleanupClosedTemporaryFiles();
    if (deps_.keepUnsavedEdits) deps_.keepUnsavedEdits();
    if (deps_.statusMenu) deps_.statusMenu->stopRecordingClock();
    log("app", "quit");
    diagnostics_->endSession();
}

bool AppDelegate::requestTermination() {
    if (terminated_) return true;
    if (!applicationShouldTerminate()) return false;
    applicationWillTerminate();
    if (deps_.exitApplication) deps_.exitApplication();
    return true;
}

// MARK: files and reopen

void AppDelegate::openFiles(const std::vector<Url>& files) {
    // The images open together, so that one notice can name every one that cannot.
    std::vector<Url> images;
    for (const Url& file : files) {
        if (!file.isFileURL()) continue;
        const std::string path = file.path();
        if (!isRegularFile(path) || !deps_.contentKind) continue;
        const platform::ContentKind kind = deps_.contentKind(path);
        if (kind == platform::ContentKind::movie || kind == platform::ContentKind::gif) {
            log("app", "open " + file.lastPathComponent());
            if (deps_.windows) deps_.windows->openVideoEditor(file);
        } else if (kind == platform::ContentKind::image) {
            log("app", "open " + file.lastPathComponent());
            images.push_back(file);
        }
    }
    if (!images.empty() && deps_.windows) deps_.windows->openImageEditor(images);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    log("app", "reopen");
    if (!hasVisibleWindows && deps_.windows) deps_.windows->openSettings(std::nullopt);
    return true;
}

bool AppDelegate::capturing() const {
    if (capture_ && capture_->busy()) return true;
    return recording_ && recording_->state() != RecordingState::idle;
}

bool AppDelegate::hasVisibleWindows() const {
    return deps_.windows && deps_.windows->hasVisibleWindows();
}

// MARK: actions

void AppDelegate::edit(const MediaItem& item) {
    if (!deps_.windows) return;
    if (item.kind == MediaItem::Kind::video || item.kind == MediaItem::Kind::gif)
        deps_.windows->openVideoEditor(item.url);
    else
        deps_.windows->openImageEditor({item.url});
}

void AppDelegate::chooseImage() {
    if (!deps_.chooseFiles || !deps_.windows) return unavailable("image chooser");
    const CapturePreferences prefs = loadPreferences();
    if (prefs.editorClipboard != "never" && deps_.clipboardPicture) {
        const ClipboardPicture clipboard = deps_.clipboardPicture();
        if (clipboard.image && !clipboard.image->isNull() && !clipboard.hasUrls) {
            if (prefs.editorClipboard == "auto") return editClipboardPicture(clipboard);
            if (deps_.alerts) {
                const size_t choice = deps_.alerts->runModal({"클립보드에 이미지가 있어요",
                                                              "클립보드 이미지를 편집할까요, 파일을 고를까요?",
                                                              {"클립보드 이미지", "파일 고르기…", "취소"}});
                if (choice == 0) return editClipboardPicture(clipboard);
                if (choice != 1) return;
            }
        }
    }
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    chooseFile(ChooserTypes::images, true, [weak](const std::vector<Url>& files) {
        auto self = weak.lock();
        if (self && !files.empty() && self->deps_.windows) self->deps_.windows->openImageEditor(files);
    });
}

void AppDelegate::chooseFile(ChooserTypes types, bool multiple,
                             std::function<void(const std::vector<Url>&)> completion) {
    if (!deps_.chooseFiles) return unavailable("file chooser");
    deps_.chooseFiles(types, multiple, [completion = std::move(completion)](const std::vector<Url>& files) {
        if (!files.empty()) completion(files);
    });
}

void AppDelegate::combineImages() {
    if (!deps_.windows) return unavailable("image combining");
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    chooseFile(ChooserTypes::images, true, [weak](const std::vector<Url>& files) {
        if (auto self = weak.lock()) self->combineChosen(files);
    });
}

void AppDelegate::combineChosen(const std::vector<Url>& files) {
    if (files.size() < 2 || files.size() > 20) return notify("합칠 이미지를 2~20장 선택해 주세요");
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    auto combine = [weak, files](const CombineOptions& options) {
        auto self = weak.lock();
        if (!self) return;
        if (!self->deps_.combineImages || !self->deps_.background) return self->unavailable("image combining");
        const bool editable = EditorPreferences::box(*self->defaults_).load().combineAsEditable;
        const Url folder = AppFolders::managedCaptures();
        const Date now = self->deps_.clock->now();
        self->deps_.background->post([weak, run = self->deps_.combineImages, files, options, folder, editable, now] {
            std::optional<Url> written;
            std::string failure;
            try {
                written = run(files, options, folder, editable, now);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            MainActor::post([weak, written, failure] {
                auto self = weak.lock();
                if (!self) return;
                if (!written) return self->notify("이미지를 합치지 못했어요", failure);
                if (self->deps_.windows) self->deps_.windows->openImageEditor({*written});
            });
        });
    };
    if (!deps_.windows || !deps_.windows->openCombine(files, std::move(combine))) unavailable("combine window");
}

void AppDelegate::chooseVideo() {
    if (!deps_.windows || !deps_.windows->hasVideoEditor()) return unavailable("video editor");
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    chooseFile(ChooserTypes::moviesAndGifs, false, [weak](const std::vector<Url>& files) {
        auto self = weak.lock();
        if (self && self->deps_.windows) self->deps_.windows->openVideoEditor(files.front());
    });
}

void AppDelegate::pickColor() {
    if (!deps_.sampleColor || !deps_.windows) return unavailable("colour sampler");
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The sampler may answer on any thread: the bytes are made there, the window on the main actor.
    deps_.sampleColor([weak](std::optional<std::array<double, 3>> components) {
        if (!components) return;
        const ColRGB colour = ColRGB::fromComponents((*components)[0], (*components)[1], (*components)[2]);
        MainActor::post([weak, colour] {
            auto self = weak.lock();
            if (self && self->deps_.windows) self->deps_.windows->showColor(colour);
        });
    });
}

std::string AppDelegate::measureText(const Rect& region) {
    auto whole = [](double v) { return std::to_string(std::llround(v)); };
    return whole(region.width()) + " \u00D7 " + whole(region.height()) + " pt";
}

void AppDelegate::measure() {
    CaptureService* controller = capture();
    if (!controller || !deps_.copyText) return unavailable("screen ruler");
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    controller->chooseRegion(false, [weak](std::optional<Rect> region) {
        auto self = weak.lock();
        if (!self || !region) return;
        const std::string text = measureText(*region);
        self->deps_.copyText(text);
        self->notify("영역 크기를 복사했어요", text);
    });
}

void AppDelegate::chooseQR() {
    if (!deps_.readCodes || !deps_.background || !deps_.copyText) return unavailable("code reading");
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    chooseFile(ChooserTypes::images, false, [weak](const std::vector<Url>& files) {
        if (auto self = weak.lock()) self->readCodes(files.front());
    });
}

void AppDelegate::readCodes(const Url& file) {
    if (!deps_.readCodes || !deps_.background) return unavailable("code reading");
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    deps_.background->post([weak, read = deps_.readCodes, file] {
        std::optional<std::vector<std::string>> payloads;
        std::string failure;
        try {
            payloads = read(file);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        MainActor::post([weak, payloads = std::move(payloads), failure] {
            auto self = weak.lock();
            if (!self) return;
            if (!payloads) return self->notify("QR 코드를 읽지 못했어요", failure);
            if (payloads->empty()) return self->notify("이미지에서 QR 코드를 찾지 못했어요");
            std::string joined;
            std::vector<TextRecognition::Code> codes;
            for (const std::string& payload : *payloads) {
                if (!joined.empty()) joined += '\n';
                joined += payload;
                codes.emplace_back(payload);
            }
            if (self->deps_.copyText) self->deps_.copyText(joined);
            self->showTextResult(joined, {}, codes);
        });
    });
}

void AppDelegate::translate(const Url& file) {
    if (!deps_.windows || !deps_.windows->hasTranslation()) return unavailable("translation");
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    bus_->recognizeText(file, [weak](std::string text) {
        auto self = weak.lock();
        if (self && !text.empty() && self->deps_.windows) self->deps_.windows->translate(text);
    });
}

void AppDelegate::editClipboard() {
    editClipboardPicture(deps_.clipboardPicture ? deps_.clipboardPicture() : ClipboardPicture{});
}

void AppDelegate::editClipboardPicture(const ClipboardPicture& clipboard) {
    if (!clipboard.image || clipboard.image->isNull()) return notify("클립보드에 이미지가 없어요");
    const Date now = deps_.clock->now();
    Url file;
    try {
        file = CaptureFiles::saveImage(*clipboard.image, AppFolders::managedCaptures(), CaptureImageFormat::png, now,
                                       1.0, kClipboardPrefix, std::nullopt, 0.9);
    } catch (const std::exception& e) {
        return notify("이미지를 열지 못했어요", std::string(e.what()));
    }
    MediaItem item;
    item.id = Uuid::random();
    item.url = file;
    item.kind = MediaItem::Kind::image;
    item.source = MediaItem::Source::imported;
    item.created = now;
    item.pixelSize = Size{double(clipboard.image->width()), double(clipboard.image->height())};
    log("app", "clipboard image saved " + std::to_string(clipboard.image->width()) + "x" +
                   std::to_string(clipboard.image->height()));
    if (bus_->record) bus_->record(item);
    if (deps_.windows) deps_.windows->openImageEditor({file});
}

void AppDelegate::applyAppearance(const std::string& preference) {
    if (deps_.applyAppearance) deps_.applyAppearance(Appearance::mode(preference));
}

void AppDelegate::notify(const std::string& title, const std::optional<std::string>& detail) {
    if (!deps_.notices || !deps_.notices->logsNotices()) log("notice", title);
    if (deps_.notices) deps_.notices->show(title, detail);
}

// MARK: wiring

void AppDelegate::bindFeatures() {
    AppBus& bus = *bus_;
    std::weak_ptr<AppDelegate> weak = weak_from_this();

    bus.captured = [weak](const MediaItem& item) {
        if (auto self = weak.lock()) self->route(item);
    };
    if (deps_.library) {
        bus.record = [weak](const MediaItem& item) {
            auto self = weak.lock();
            if (!self) return;
            try {
                self->deps_.library->record(item);
            } catch (const std::exception& e) {
                self->notify("캡처 기록을 저장하지 못했어요", std::string(e.what()));
            }
        };
    }
    if (HistoryPanelService* panel = historyPanel()) {
        panel->restoreCard = [weak](const MediaItem& item) {
            auto self = weak.lock();
            if (!self) return;
            if (QuickAccessService* cards = self->quickAccess()) cards->show(item);
        };
    }
    if (deps_.makeQuickAccess) {
        bus.showQuickAccess = [weak](const MediaItem& item) {
            auto self = weak.lock();
            if (!self) return;
            if (QuickAccessService* cards = self->quickAccess()) cards->show(item);
        };
        bus.showProcessing = [weak](const Uuid& job, const std::string& title, double progress) {
            auto self = weak.lock();
            if (!self || !self->loadPreferences().recordingCard) return;
            if (QuickAccessService* cards = self->quickAccess()) cards->showProcessing(job, title, progress);
        };
    }
    bus.endProcessing = [weak](const Uuid& job, const std::optional<MediaItem>& item) {
        if (auto self = weak.lock()) self->endProcessing(job, item);
    };
    if (deps_.makeQuickAccess) {
        bus.pin = [weak](const MediaItem& item) {
            auto self = weak.lock();
            if (!self) return;
            if (QuickAccessService* cards = self->quickAccess()) cards->pin(item, std::nullopt);
        };
    } else {
        // Pins live with the cards: without them a pin request says so instead of doing nothing.
        bus.pin = [weak](const MediaItem&) {
            auto self = weak.lock();
            if (!self) return;
            self->log("app", "pin is not available in this build", Diagnostics::Level::warning);
            self->notify(unavailableNotice, std::nullopt);
        };
    }
    if (deps_.windows) {
        deps_.windows->editorOpened = [weak](const Url& file) {
            auto self = weak.lock();
            if (!self) return;
            if (QuickAccessService* cards = self->quickAccess()) cards->editorOpened(file);
        };
        deps_.windows->editorClosed = [weak](const Url& file) {
            auto self = weak.lock();
            if (!self) return;
            if (QuickAccessService* cards = self->quickAccess()) cards->editorClosed(file);
        };
        deps_.windows->preferencesChanged = [weak](const CapturePreferences& from, const CapturePreferences& to) {
            if (auto self = weak.lock()) self->preferencesChanged(from, to);
        };
        if (deps_.updater)
            deps_.windows->checkForUpdates = [weak] {
                if (auto self = weak.lock()) self->checkForUpdates();
            };
        deps_.windows->settingsClosed = [weak] {
            auto self = weak.lock();
            if (self && self->deps_.shortcuts) self->deps_.shortcuts->end();
        };
        bus.openEditor = [weak](const std::vector<Url>& files) {
            if (auto self = weak.lock()) self->deps_.windows->openImageEditor(files);
        };
        bus.openVideoEditor = [weak](const Url& file) {
            if (auto self = weak.lock()) self->deps_.windows->openVideoEditor(file);
        };
    }
    // Runs commands by id; it needs nothing of the delegate.
    bus.startCapture = [registry = registry_](const std::string& commandId) { registry->perform(commandId); };
    if (deps_.makeRecording) {
        bus.startRecording = [weak](const std::string& commandId) {
            if (auto self = weak.lock()) self->startRecording(commandId);
        };
    }
    if (deps_.windows) {
        bus.openSettings = [weak](const std::optional<std::string>& pane) {
            if (auto self = weak.lock()) self->deps_.windows->openSettings(pane);
        };
        bus.translateImage = [weak](const Url& file) {
            if (auto self = weak.lock()) self->translate(file);
        };
    }
    if (deps_.library || deps_.sidecarsFileMoved || deps_.makeQuickAccess) {
        // The edit sidecar follows the file even when the delegate is gone.
        bus.fileMoved = [weak, sidecars = deps_.sidecarsFileMoved](const Url& from, const Url& to) {
            if (auto self = weak.lock()) {
                if (self->deps_.library) self->deps_.library->fileMoved(from, to);
                // Only a dock that exists has cards to follow the file.
                if (self->quickAccess_) self->quickAccess_->fileMoved(from, to);
            }
            if (sidecars) sidecars(from, to);
        };
    }
    if (deps_.windows) {
        bus.showTextResult = [weak](const std::string& text, const std::vector<Url>& links,
                                    const std::vector<TextRecognition::Code>& codes) {
            if (auto self = weak.lock()) self->showTextResult(text, links, codes);
        };
    }
    if (deps_.storage) {
        bus.upload = [weak, configuration = deps_.storage->configurationError()](
                         const Url& file, AppBus::UploadCompletion completion) {
            if (auto self = weak.lock())
                self->shareUpload(file, std::move(completion));
            else if (completion)
                completion(configuration);
        };
    }
    bus.notify = [weak](const std::string& title, const std::optional<std::string>& detail) {
        if (auto self = weak.lock()) self->notify(title, detail);
    };
    if (deps_.recognizeText) {
        bus.recognizeText = [weak](const Url& file, AppBus::TextCompletion completion) {
            if (auto self = weak.lock()) self->recognizeText(file, std::move(completion));
        };
    }

    if (QuickAccessService* cards = quickAccess()) {
        cards->isInHistory = [weak](const MediaItem& item) {
            auto self = weak.lock();
            return self && self->deps_.library && self->deps_.library->contains(item.url);
        };
        cards->deleteItem = [weak](const MediaItem& item) {
            if (auto self = weak.lock()) self->deleteCardFile(item);
        };
        cards->canUpload = [weak] {
            auto self = weak.lock();
            return self && self->deps_.storage && self->deps_.storage->available();
        };
    }
    if (CaptureService* captureController = capture()) {
        captureController->canUpload = [weak] {
            auto self = weak.lock();
            return self && self->deps_.storage && self->deps_.storage->available();
        };
    }
    if (RecordingService* rec = recording()) {
        rec->onScreenshotRegion = [weak](const Rect& region) {
            auto self = weak.lock();
            if (!self) return;
            if (CaptureService* captureController = self->capture()) captureController->shoot(region);
        };
    }
    if (CaptureService* captureController = capture()) {
        if (deps_.makeRecording)
            captureController->startRecordingRegion = [weak](const Rect& region, bool gif) {
                auto self = weak.lock();
                if (!self) return false;
                RecordingService* rec = self->recording();
                return rec != nullptr && rec->start(region, gif);
            };
        if (deps_.makeScrollCapture)
            captureController->startScrollRegion = [weak](const Rect& region) {
                auto self = weak.lock();
                if (!self) return false;
                if (RecordingService* rec = self->recording(); rec && rec->state() != RecordingState::idle)
                    return false;
                ScrollCaptureService* scroll = self->scrollCapture();
                return scroll != nullptr && scroll->begin(region);
            };
    }
    if (deps_.permissions) {
        deps_.permissions->setNotice([weak](const std::string& title, const std::string& detail) {
            if (auto self = weak.lock())
                self->notify(title, detail.empty() ? std::nullopt : std::optional<std::string>(detail));
        });
        // After a relaunch has started its successor, this instance quits the normal way.
        deps_.permissions->setQuit([weak] {
            if (auto self = weak.lock()) self->requestTermination();
        });
    }
}

// MARK: handlers

void AppDelegate::route(const MediaItem& item) {
    if (!item.url.isFileURL() || !fileExists(item.url.path())) {
        log("capture", "route skipped: file missing", Diagnostics::Level::warning);
        return;
    }
    const CapturePreferences prefs = loadPreferences();
    const bool isImage = item.kind == MediaItem::Kind::image;
    const bool copy = isImage ? prefs.copy : prefs.recordingCopy;
    const bool card = isImage ? prefs.showCard : prefs.recordingCard;
    if (copy && deps_.copyToClipboard) deps_.copyToClipboard(item, prefs.copyFileAlongsideImage);
    bus_->record(item);
    if (card) bus_->showQuickAccess(item);
    // An image the editor saved is never reopened in another editor.
    if (isImage && prefs.openEditor && item.source != MediaItem::Source::editor) bus_->openEditor({item.url});
}

void AppDelegate::endProcessing(const Uuid& job, const std::optional<MediaItem>& item) {
    const CapturePreferences prefs = loadPreferences();
    if (item) {
        if (prefs.recordingCopy && deps_.copyToClipboard)
            deps_.copyToClipboard(*item, prefs.copyFileAlongsideImage);
        bus_->record(*item);
    }
    if (prefs.recordingCard)
        if (QuickAccessService* cards = quickAccess()) cards->endProcessing(job, item);
}

void AppDelegate::startRecording(const std::string& commandId) {
    RecordingService* rec = recording();
    if (!rec) return;
    if (commandId == "record.screen" && sessionIsActive(rec->state())) {
        rec->stop();
        return;
    }
    rec->start(commandId);
}

void AppDelegate::shareUpload(const Url& file, AppBus::UploadCompletion completion) {
    auto finish = [&completion](AppBus::UploadResult result) {
        if (completion) completion(std::move(result));
    };
    std::shared_ptr<PersonalStorageService> storage = deps_.storage;
    if (!storage) {
        finish(std::make_exception_ptr(AppBus::BusError{}));
        return;
    }
    if (!storage->available()) {
        if (deps_.windows) deps_.windows->openSettings(std::string("storage"));
        finish(storage->configurationError());
        return;
    }
    const char* provider =
        storage->provider() == PersonalStorageService::Provider::s3 ? "Amazon S3" : "Cloudflare R2";
    Alert alert{"저장소에 이 파일을 올릴까요?",
                file.lastPathComponent() + " → " + provider + " / " + storage->bucket(),
                {"업로드하고 링크 복사", "취소"}};
    // Nothing is uploaded without the user's yes.
    if (!deps_.alerts || deps_.alerts->runModal(alert) != 0) {
        finish(std::make_exception_ptr(CancellationError{}));
        return;
    }
    MainActor::post([storage, file, completion = std::move(completion)]() mutable {
        storage->upload(file, [completion = std::move(completion)](AppBus::UploadResult result) {
            if (completion) completion(std::move(result));
        });
    });
}

void AppDelegate::showTextResult(const std::string& text, const std::vector<Url>& links,
                                 const std::vector<TextRecognition::Code>& codes) {
    if (deps_.windows) deps_.windows->showTextResult(text, links, codes);
}

void AppDelegate::recognizeText(const Url& file, AppBus::TextCompletion completion) {
    auto finish = [](const AppBus::TextCompletion& done, std::string text) {
        if (done) done(std::move(text));
    };
    if (!deps_.recognizeText || !deps_.background) {
        finish(completion, std::string());
        return;
    }
    std::vector<std::string> languages = loadPreferences().ocrLanguages;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    deps_.background->post([recognize = deps_.recognizeText, file, languages = std::move(languages), weak,
                            completion = std::move(completion), finish] {
        try {
            std::string text = recognize(file, languages);
            MainActor::post([completion, text = std::move(text), finish] { finish(completion, text); });
        } catch (const TextRecognition::RecognitionError&) {
            MainActor::post([weak, completion, finish] {
                if (auto self = weak.lock()) self->notify("인식한 글자가 없어요");
                finish(completion, std::string());
            });
        } catch (...) {
            // An unreadable file or an engine that cannot run is not "no text": say what it was.
            const std::string description = exceptionText(std::current_exception(), "알 수 없는 오류");
            MainActor::post([weak, completion, finish, description] {
                if (auto self = weak.lock()) {
                    self->log("ocr", "recognition failed: " + description, Diagnostics::Level::error);
                    self->notify("글자를 인식하지 못했어요", description);
                }
                finish(completion, std::string());
            });
        }
    });
}

void AppDelegate::deleteCardFile(const MediaItem& item) {
    try {
        if (deps_.library && deps_.library->contains(item.url)) {
            // The library reports the files it could not remove instead of throwing for them.
            const std::vector<Url> failed = deps_.library->deleteItems({item});
            if (!failed.empty()) notify("삭제하지 못했어요", joinedNames(failed));
            return;
        }
        const std::string path = item.url.path();
        if (item.isTemporary()) {
            if (deps_.removeFile) deps_.removeFile(path);
        } else if (deps_.moveToTrash) {
            deps_.moveToTrash(path);
        }
    } catch (const std::exception& e) {
        notify("삭제하지 못했어요", std::string(e.what()));
    }
}

}  // namespace capture::app

namespace capture::app {

// MARK: commands

namespace {

// Names the command that runs for as long as it runs.
class RunningCommand {
public:
    RunningCommand(std::optional<std::string>& slot, std::string title) : slot_(slot), previous_(slot) {
        slot_ = std::move(title);
    }
    ~RunningCommand() { slot_ = std::move(previous_); }
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

private:
    std::optional<std::string>& slot_;
    std::optional<std::string> previous_;
};

}  // namespace

void AppDelegate::registerActions() {
    if (!commands_.empty()) return;
    targets_ = makeCommandTargets();
    commands_ = CommandTable::build(targets_, deps_.commands);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    for (Command& command : commands_) {
        command.run = [weak, id = command.id, title = command.title, run = std::move(command.run)] {
            auto self = weak.lock();
            if (!self) return;
            self->log("app", "command " + id);
            RunningCommand running(self->runningCommand_, title);
            run();
        };
    }
    for (CommandAction& action : CommandTable::actions(commands_))
        registry_->registerAction(AppAction{std::move(action.id), std::move(action.title),
                                            std::move(action.symbol), std::move(action.defaultShortcut),
                                            std::move(action.perform), action.available});
    if (deps_.shortcuts) {
        // The windows' capture and recording menus carry the keys as menu shortcuts: built with an
        // old key, they would run its command from inside our windows after the key moved.
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        deps_.shortcuts->onKeysChanged([weak] {
            auto self = weak.lock();
            if (!self || !self->deps_.statusMenu) return;
            self->deps_.statusMenu->rebuildCaptureMenu();
            self->deps_.statusMenu->rebuildRecordingMenu();
        });
        deps_.shortcuts->setup(CommandTable::hotKeyEntries(commands_));
    }
}

void AppDelegate::unavailable(const std::string& what) {
    log("app", what + " is not available in this build", Diagnostics::Level::warning);
    notify(unavailableNotice, runningCommand_);
}

std::shared_ptr<CommandTargets> AppDelegate::makeCommandTargets() {
    auto targets = std::make_shared<CommandTargets>();
    CommandTargets& t = *targets;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // A hook that runs only while the delegate exists.
    auto hook = [weak](std::function<void(AppDelegate&)> body) {
        return [weak, body = std::move(body)] {
            if (auto self = weak.lock()) body(*self);
        };
    };
    t.capture = [weak](const std::string& name) {
        auto self = weak.lock();
        if (!self) return;
        CaptureService* controller = self->capture();
        std::optional<CaptureService::Mode> mode = CaptureService::mode(name);
        // A mode whose tool is not there is refused here, before any selection opens.
        if (!controller || !mode || !controller->available(*mode))
            return self->unavailable("capture mode " + name);
        controller->start(*mode);
    };
    t.recordingIdle = [weak] {
        auto self = weak.lock();
        RecordingService* rec = self ? self->recording() : nullptr;
        return !rec || rec->state() == RecordingState::idle;
    };
    t.beginScrollCapture = hook([](AppDelegate& self) {
        if (ScrollCaptureService* scroll = self.scrollCapture())
            scroll->begin();
        else
            self.unavailable("scrolling capture");
    });
    t.startRecording = [weak](const std::string& commandId) {
        auto self = weak.lock();
        if (!self) return;
        if (!self->recording()) return self->unavailable("recording");
        self->startRecording(commandId);
    };
    t.recordingConfirming = [weak] {
        auto self = weak.lock();
        RecordingService* rec = self ? self->recording() : nullptr;
        return rec && rec->confirming();
    };
    // The session-only commands have no key without a recording to act on.
    t.flipPause = hook([](AppDelegate& self) {
        if (RecordingService* rec = self.recording()) rec->flipPause();
    });
    t.stopRecording = hook([](AppDelegate& self) {
        if (RecordingService* rec = self.recording()) rec->stop();
    });
    t.restartRecording = hook([](AppDelegate& self) {
        if (RecordingService* rec = self.recording()) rec->restart();
    });
    t.deleteRecording = hook([](AppDelegate& self) {
        if (RecordingService* rec = self.recording()) rec->deleteRecording();
    });
    t.chooseImage = hook([](AppDelegate& self) { self.chooseImage(); });
    t.editClipboard = hook([](AppDelegate& self) { self.editClipboard(); });
    t.combineImages = hook([](AppDelegate& self) { self.combineImages(); });
    t.chooseVideo = hook([](AppDelegate& self) { self.chooseVideo(); });
    t.pickColor = hook([](AppDelegate& self) { self.pickColor(); });
    t.measure = hook([](AppDelegate& self) { self.measure(); });
    t.chooseQR = hook([](AppDelegate& self) { self.chooseQR(); });
    t.showShortcutSheet = hook([](AppDelegate& self) {
        if (!self.deps_.windows || !self.deps_.windows->showShortcutSheet()) self.unavailable("shortcut sheet");
    });
    t.toggleHistory = hook([](AppDelegate& self) {
        if (HistoryPanelService* panel = self.historyPanel())
            panel->toggle();
        else
            self.unavailable("history panel");
    });
    t.editNewestCard = hook([](AppDelegate& self) {
        if (QuickAccessService* cards = self.quickAccess())
            cards->editNewest();
        else
            self.unavailable("cards");
    });
    t.restoreLastClosedCard = [weak] {
        auto self = weak.lock();
        QuickAccessService* cards = self ? self->quickAccess() : nullptr;
        return cards && cards->restoreLastClosed();
    };
    t.notify = [weak](const std::string& title) {
        if (auto self = weak.lock()) self->notify(title);
    };
    return targets;
}

// MARK: status item and menus

double AppDelegate::uptime() const {
    return static_cast<double>(deps_.clock->monotonicNanos()) / 1e9;
}

MenuContext AppDelegate::menuContext(bool askScreen) {
    MenuContext context;
    context.preferences = loadPreferences();
    context.shortcut = [shortcuts = deps_.shortcuts](const std::string& id) -> std::optional<Shortcut> {
        return shortcuts ? shortcuts->shortcut(id) : std::nullopt;
    };
    if (RecordingService* rec = recording()) {
        context.recording = rec->state();
        context.elapsed = rec->clock().elapsed(uptime());
    }
    if (quickAccess_) {
        context.hasClosedCards = quickAccess_->hasClosedCards();
        context.pinCount = quickAccess_->pinCount();
    }
    context.screenCaptureAllowed = !askScreen || !deps_.screenCaptureAllowed || deps_.screenCaptureAllowed();
    context.updatesAvailable = deps_.updater != nullptr;
    return context;
}

std::vector<MenuItem> AppDelegate::statusMenuItems() {
    return StatusMenuModel::statusMenu(commands_, menuContext(true));
}

std::vector<MenuItem> AppDelegate::captureMenuItems() {
    return StatusMenuModel::captureMenu(commands_, menuContext(false));
}

std::vector<MenuItem> AppDelegate::recordingMenuItems() {
    return StatusMenuModel::recordingMenu(commands_, menuContext(false));
}

StatusIconInputs AppDelegate::statusIconInputs() {
    const CapturePreferences prefs = loadPreferences();
    StatusIconInputs inputs;
    inputs.showMenuBarIcon = prefs.showMenuBarIcon;
    inputs.menuBarSymbol = prefs.menuBarSymbol;
    if (RecordingService* rec = recording()) {
        inputs.recording = rec->state();
        inputs.menuBarTitle = rec->menuBarTitle();
    }
    return inputs;
}

void AppDelegate::runCommand(const std::string& id) {
    registry_->perform(id);
}

void AppDelegate::performMenuAction(MenuAction action) {
    switch (action) {
        case MenuAction::togglePause:
            return togglePause();
        case MenuAction::stopRecording:
            return stopRecording();
        case MenuAction::toggleDesktopIcons:
            return toggleDesktopIcons();
        case MenuAction::closeAllPins:
            return closeAllPins();
        case MenuAction::openPermissions:
            return openPermissions();
        case MenuAction::checkForUpdates:
            return checkForUpdates();
        case MenuAction::settings:
            return settings();
        case MenuAction::quit:
            requestTermination();
            return;
        default:
            // Commands run by id; the editing and window items act on a window, not here.
            return;
    }
}

void AppDelegate::togglePause() {
    RecordingService* rec = recording();
    if (rec && !rec->confirming()) rec->flipPause();
}

void AppDelegate::stopRecording() {
    if (RecordingService* rec = recording()) rec->stop();
}

void AppDelegate::settings() {
    if (!deps_.windows) return unavailable("settings window");
    bus_->openSettings(std::nullopt);
}

void AppDelegate::openPermissions() {
    if (!deps_.windows) return unavailable("settings window");
    bus_->openSettings(std::string("permissions"));
}

void AppDelegate::checkForUpdates() {
    if (!deps_.updater) return unavailable("updater");
    MainActor::post([updater = deps_.updater] { updater->check(true); });
}

void AppDelegate::closeAllPins() {
    if (QuickAccessService* cards = quickAccess()) cards->closeAllPins();
}

void AppDelegate::toggleDesktopIcons() {
    const CapturePreferences before = loadPreferences();
    CapturePreferences after = before;
    after.hideDesktopIcons = !before.hideDesktopIcons;
    CapturePreferences::box(*defaults_).save(after);
    preferencesChanged(before, after);
}

void AppDelegate::preferencesChanged(const CapturePreferences& from, const CapturePreferences& to) {
    if (from.useShortcuts != to.useShortcuts && deps_.shortcuts) deps_.shortcuts->registerKeys();
    if ((from.showMenuBarIcon != to.showMenuBarIcon || from.menuBarSymbol != to.menuBarSymbol) &&
        deps_.statusMenu)
        deps_.statusMenu->updateStatus();
    if (from.appearance != to.appearance) applyAppearance(to.appearance);
    if (from.diagnostics != to.diagnostics) diagnostics_->setEnabled(to.diagnostics);
    if (from.diagnosticsDays != to.diagnosticsDays)
        diagnostics_->setRetentionDays(
            static_cast<int>(std::clamp<int64_t>(to.diagnosticsDays, INT_MIN, INT_MAX)));
    const bool hidingBefore = from.hideDesktopIcons || from.hideWidgets;
    const bool hidingAfter = to.hideDesktopIcons || to.hideWidgets;
    if ((hidingBefore != hidingAfter || from.includeOwnApp != to.includeOwnApp) &&
        deps_.invalidateScreenSource)
        deps_.invalidateScreenSource();
    if (from.cardScale != to.cardScale || from.cardOnLeft != to.cardOnLeft ||
        from.cardAutoClose != to.cardAutoClose || from.cardSlots != to.cardSlots)
        if (QuickAccessService* cards = quickAccess()) cards->refreshPreferences();
}

}  // namespace capture::app
