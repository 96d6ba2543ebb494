#pragma once
// Fakes of the services the application delegate is built from. Each records what was asked of
// it in a shared call log (for order) and in fields of its own (for arguments), and answers what
// the test set up.

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BriskletCapture/AppDependencies.h"

namespace capture::test {

struct CallLog {
    std::vector<std::string> calls;
    void add(std::string call) { calls.push_back(std::move(call)); }
    size_t count(const std::string& call) const {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
    bool has(const std::string& call) const { return count(call) > 0; }
    // Index of the first occurrence, or calls.size().
    size_t index(const std::string& call) const {
        return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
    }
};

class FakeCapture : public app::CaptureService {
public:
    explicit FakeCapture(CallLog& log) : log_(log) {}
    using app::CaptureService::start;
    void start(app::CaptureMode mode) override {
        log_.add("capture.start");
        log_.add("capture.start " + std::string(name(mode)));
        started.push_back(mode);
        modes.push_back(mode);
    }
    void shoot(const Rect& rect) override {
        log_.add("capture.shoot");
        shots.push_back(rect);
    }
    bool ensurePermission() override {
        log_.add("capture.ensurePermission");
        return permitted;
    }
    void chooseRegion(bool forRecording, std::function<void(std::optional<Rect>)> completion) override {
        log_.add(forRecording ? "capture.chooseRegion recording" : "capture.chooseRegion");
        if (completion) completion(chosenRegion);
    }
    bool available(app::CaptureMode mode) const override {
        return std::find(missing.begin(), missing.end(), mode) == missing.end();
    }
    bool busy() const override { return isBusy; }
    std::vector<app::CaptureMode> started;
    std::vector<Rect> shots;
    // Modes whose tool the controller lacks.
    std::vector<app::CaptureMode> missing;
    bool permitted = true;
    bool isBusy = false;
    std::optional<Rect> chosenRegion;
    std::vector<Mode> modes;

private:
    CallLog& log_;
};

class FakeRecording : public app::RecordingService {
public:
    explicit FakeRecording(CallLog& log) : log_(log) {}
    app::RecordingState state() const override { return state_; }
    void start(const std::string& commandId) override {
        log_.add("recording.start " + commandId);
        started.push_back(commandId);
    }
    bool start(const Rect& region, bool gif) override {
        log_.add("recording.startRegion");
        regions.emplace_back(region, gif);
        return acceptRegion;
    }
    void stop() override {
        log_.add("recording.stop");
        ++stops;
    }
    void flipPause() override { log_.add("recording.flipPause"); }
    void restart() override { log_.add("recording.restart"); }
    void deleteRecording() override { log_.add("recording.delete"); }
    bool confirming() const override { return isConfirming; }
    RecordingClock clock() const override { return recordingClock; }
    std::string menuBarTitle() const override { return title; }
    // Moves to a state and tells the delegate, as the real controller does.
    void setState(app::RecordingState state) {
        state_ = state;
        if (onStateChange) onStateChange();
    }
    std::vector<std::string> started;
    std::vector<std::pair<Rect, bool>> regions;
    int stops = 0;
    bool acceptRegion = true;
    bool isConfirming = false;
    RecordingClock recordingClock;
    std::string title;

private:
    CallLog& log_;
    app::RecordingState state_ = app::RecordingState::idle;
};

class FakeQuickAccess : public app::QuickAccessService {
public:
    explicit FakeQuickAccess(CallLog& log) : log_(log) {}
    void show(const MediaItem& item) override {
        log_.add("cards.show");
        shown.push_back(item);
    }
    void showProcessing(const Uuid& job, const std::string& title, double progress) override {
        log_.add("cards.showProcessing");
        processing.push_back({job, title, progress});
    }
    void endProcessing(const Uuid& job, const std::optional<MediaItem>& item) override {
        log_.add("cards.endProcessing");
        ended.emplace_back(job, item);
    }
    void pin(const MediaItem& item, const std::optional<Rect>& from) override {
        log_.add("cards.pin");
        pinned.emplace_back(item, from);
    }
    void editorOpened(const Url& file) override {
        log_.add("cards.editorOpened");
        opened.push_back(file);
    }
    void editorClosed(const Url& file) override {
        log_.add("cards.editorClosed");
        closed.push_back(file);
    }
    void cleanupClosedTemporaryFiles() override { log_.add("cards.cleanupClosedTemporaryFiles"); }
    void editNewest() override { log_.add("cards.editNewest"); }
    bool restoreLastClosed() override {
        log_.add("cards.restoreLastClosed");
        return reopens;
    }
    bool hasClosedCards() const override { return closedCards; }
    size_t pinCount() const override { return pins; }
    void closeAllPins() override { log_.add("cards.closeAllPins"); }
    void refreshPreferences() override { log_.add("cards.refreshPreferences"); }
    void fileMoved(const Url& from, const Url& to) override {
        log_.add("cards.fileMoved");
        moves.emplace_back(from, to);
    }

    struct Processing {
        Uuid job;
        std::string title;
        double progress;
    };
    std::vector<MediaItem> shown;
    std::vector<Processing> processing;
    std::vector<std::pair<Uuid, std::optional<MediaItem>>> ended;
    std::vector<std::pair<MediaItem, std::optional<Rect>>> pinned;
    bool reopens = false;
    bool closedCards = false;
    size_t pins = 0;
    std::vector<Url> opened, closed;
    std::vector<std::pair<Url, Url>> moves;

private:
    CallLog& log_;
};

class FakeLibrary : public app::MediaLibraryService {
public:
    explicit FakeLibrary(CallLog& log) : log_(log) {}
    bool contains(const Url& file) override { return known.count(file.standardized()) > 0; }
    std::vector<Url> deleteItems(const std::vector<MediaItem>& items) override {
        log_.add("library.delete");
        if (deleteError) std::rethrow_exception(deleteError);
        for (const auto& i : items) deleted.push_back(i);
        return failedOnDelete;
    }
    void fileMoved(const Url& from, const Url& to) override {
        log_.add("library.fileMoved");
        moves.emplace_back(from, to);
    }
    void record(const MediaItem& item) override {
        log_.add("library.record");
        if (recordError) std::rethrow_exception(recordError);
        recorded.push_back(item);
    }
    std::vector<MediaItem> items() override { return libraryItems; }
    int64_t retentionDays() override { return retention; }
    bool openAtLaunch() override { return openPanelAtLaunch; }
    void resolveOpenFailureIfNeeded() override { log_.add("library.resolveOpenFailureIfNeeded"); }
    void startMaintenance() override { log_.add("library.startMaintenance"); }
    // With `opening` set the store's open has not ended: the work waits for finishOpening().
    void whenOpen(std::function<void()> work) override {
        if (!opening) return work();
        waitingForOpen.push_back(std::move(work));
    }
    void finishOpening() {
        opening = false;
        for (auto& work : std::exchange(waitingForOpen, {})) work();
    }

    bool opening = false;
    std::vector<std::function<void()>> waitingForOpen;
    std::set<Url> known;
    std::vector<Url> failedOnDelete;
    std::exception_ptr deleteError;
    std::exception_ptr recordError;
    std::vector<MediaItem> libraryItems;
    int64_t retention = 30;
    bool openPanelAtLaunch = false;
    std::vector<MediaItem> deleted;
    std::vector<MediaItem> recorded;
    std::vector<std::pair<Url, Url>> moves;

private:
    CallLog& log_;
};

class FakeHistoryPanel : public app::HistoryPanelService {
public:
    FakeHistoryPanel(CallLog& log, std::function<void(const MediaItem&)> edit)
        : edit(std::move(edit)), log_(log) {}
    void show(bool focus) override { log_.add(focus ? "history.show focus" : "history.show"); }
    void toggle() override { log_.add("history.toggle"); }
    std::function<void(const MediaItem&)> edit;

private:
    CallLog& log_;
};

class FakeScroll : public app::ScrollCaptureService {
public:
    explicit FakeScroll(CallLog& log) : log_(log) {}
    void begin() override { log_.add("scroll.choose"); }
    bool begin(const Rect& region) override {
        log_.add("scroll.begin");
        begun.push_back(region);
        return answer;
    }
    std::vector<Rect> begun;
    bool answer = true;

private:
    CallLog& log_;
};

struct FakeStorageError : std::runtime_error {
    FakeStorageError() : std::runtime_error("저장소와 접근 키를 확인해 주세요.") {}
};

class FakeStorage : public app::PersonalStorageService {
public:
    explicit FakeStorage(CallLog& log) : log_(log) {}
    bool available() const override { return isAvailable; }
    Provider provider() const override { return kind; }
    std::string bucket() const override { return bucketName; }
    void upload(const Url& file, app::AppBus::UploadCompletion completion) override {
        log_.add("storage.upload");
        uploads.push_back(file);
        completion(result);
    }
    std::exception_ptr configurationError() const override {
        return std::make_exception_ptr(FakeStorageError{});
    }

    bool isAvailable = true;
    Provider kind = Provider::s3;
    std::string bucketName = "shots";
    app::AppBus::UploadResult result = *Url::parse("https://example.com/a.png?sig=1");
    std::vector<Url> uploads;

private:
    CallLog& log_;
};

class FakeUpdater : public app::UpdaterService {
public:
    explicit FakeUpdater(CallLog& log) : log_(log) {}
    void startAutomaticChecks() override { log_.add("updater.startAutomaticChecks"); }
    void check(bool userInitiated) override {
        log_.add(userInitiated ? "updater.check user" : "updater.check");
    }

private:
    CallLog& log_;
};

class FakeShortcuts : public app::GlobalShortcutsService {
public:
    explicit FakeShortcuts(CallLog& log) : log_(log) {}
    void setup(std::vector<app::HotKeyEntry> list) override {
        log_.add("shortcuts.setup");
        entries = std::move(list);
    }
    std::optional<Shortcut> shortcut(const std::string& id) const override {
        for (const auto& e : entries)
            if (e.id == id) return e.defaultShortcut;
        return std::nullopt;
    }
    bool sessionActive() const override { return active; }
    void setSessionActive(bool value) override { active = value; }
    void registerKeys() override { log_.add("shortcuts.register"); }
    void end() override { log_.add("shortcuts.end"); }
    void clearRegistrations() override { log_.add("shortcuts.clearRegistrations"); }
    void removeHandler() override { log_.add("shortcuts.removeHandler"); }
    void onKeysChanged(std::function<void()> changed) override { keysChanged.push_back(std::move(changed)); }
    // Plays a registration round that changed the keys.
    void keysChange() {
        for (const auto& changed : keysChanged) changed();
    }
    bool active = false;
    std::vector<std::function<void()>> keysChanged;
    std::vector<app::HotKeyEntry> entries;

private:
    CallLog& log_;
};

class FakeStatusMenu : public app::StatusMenuService {
public:
    explicit FakeStatusMenu(CallLog& log) : log_(log) {}
    void attach(std::weak_ptr<app::StatusMenuSource> to) override { source = std::move(to); }
    void installApplicationMenu() override { log_.add("status.installApplicationMenu"); }
    void createStatusItem(const std::string& toolTip, bool visible) override {
        log_.add("status.createStatusItem");
        created.emplace_back(toolTip, visible);
    }
    void updateStatus() override { log_.add("status.updateStatus"); }
    void rebuildCaptureMenu() override { log_.add("status.rebuildCaptureMenu"); }
    void rebuildRecordingMenu() override { log_.add("status.rebuildRecordingMenu"); }
    void stopRecordingClock() override { log_.add("status.stopRecordingClock"); }
    std::vector<std::pair<std::string, bool>> created;
    std::weak_ptr<app::StatusMenuSource> source;

private:
    CallLog& log_;
};

class FakeWindows : public app::WindowService {
public:
    explicit FakeWindows(CallLog& log) : log_(log) {}
    void openImageEditor(const std::vector<Url>& files) override {
        log_.add("windows.openImageEditor");
        imageEditors.push_back(files);
    }
    void openVideoEditor(const Url& file) override {
        log_.add("windows.openVideoEditor");
        videoEditors.push_back(file);
    }
    void openSettings(const std::optional<std::string>& pane) override {
        log_.add("windows.openSettings");
        settings.push_back(pane);
    }
    void showOnboarding() override { log_.add("windows.showOnboarding"); }
    void offerReport() override { log_.add("windows.offerReport"); }
    void showWhatsNew(const std::string& version) override {
        log_.add("windows.showWhatsNew");
        whatsNew.push_back(version);
    }
    void showTextResult(const std::string& text, const std::vector<Url>& links,
                        const std::vector<TextRecognition::Code>& codes) override {
        log_.add("windows.showTextResult");
        textResults.push_back({text, links, codes});
    }
    void translate(const std::string& text) override {
        log_.add("windows.translate");
        translations.push_back(text);
    }
    void showColor(const ColRGB& colour) override {
        log_.add("windows.showColor");
        colors.push_back(colour);
    }
    bool hasVisibleWindows() const override { return visible; }
    bool hasVideoEditor() const override { return videoEditorBuilt; }
    bool hasTranslation() const override { return translationBuilt; }
    bool openCombine(const std::vector<Url>& files, std::function<void(const CombineOptions&)> combine) override {
        log_.add("windows.openCombine");
        if (!combineBuilt) return false;
        combines.push_back(files);
        combineDone = std::move(combine);
        return true;
    }

    struct TextResult {
        std::string text;
        std::vector<Url> links;
        std::vector<TextRecognition::Code> codes;
    };
    std::vector<std::vector<Url>> imageEditors;
    std::vector<Url> videoEditors;
    std::vector<std::optional<std::string>> settings;
    std::vector<std::string> whatsNew;
    std::vector<TextResult> textResults;
    std::vector<std::string> translations;
    std::vector<ColRGB> colors;
    std::vector<std::vector<Url>> combines;
    std::function<void(const CombineOptions&)> combineDone;
    bool visible = false;
    // Windows of later parts of the application: absent unless a test builds them.
    bool videoEditorBuilt = false;
    bool translationBuilt = false;
    bool combineBuilt = false;

private:
    CallLog& log_;
};

class FakeNotices : public app::NoticePresenter {
public:
    void show(const std::string& title, const std::optional<std::string>& detail) override {
        shown.emplace_back(title, detail);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> shown;
};

class FakeAlerts : public app::AlertPresenter {
public:
    size_t runModal(const app::Alert& alert) override {
        alerts.push_back(alert);
        return answer;
    }
    std::vector<app::Alert> alerts;
    size_t answer = 0;
};

}  // namespace capture::test
