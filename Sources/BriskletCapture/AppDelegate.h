#pragma once
// BriskletCapture: the Qt application: the delegate that owns and wires the controllers, the entry point.
// The one object that lives for the whole process in application mode. It owns every long-lived
// controller, wires them to each other through the bus, drives the start-up sequence and the
// delayed launch decisions, applies the appearance, refuses to quit while a recording is in
// progress and tears everything down at the end. Everything here runs on the main actor.
//
// Closures handed to other objects hold the delegate weakly and do nothing (or answer false) once
// it is gone, so the delegate always lives in a shared_ptr: make one with create().
//
// A service that this build lacks leaves its commands and menu items in place: choosing one logs
// it and says in a notice that the feature cannot be used yet.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/AppDependencies.h"
#include "BriskletCapture/Services/CommandTable.h"
#include "BriskletCapture/Shell/StatusMenuService.h"
#include "CaptureCore/Capture/CapturePreferences.h"

namespace capture::app {

class AppDelegate : public std::enable_shared_from_this<AppDelegate>, public StatusMenuSource {
public:
    static std::shared_ptr<AppDelegate> create(AppDependencies dependencies);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // "1.4.2 (57)"; "dev (0)" without a version or build.
    static std::string versionText(const std::string& shortVersion, const std::optional<std::string>& build);
    std::string version() const;
    // The short version, "dev" when the build has none.
    std::string shortVersion() const;

    // MARK: life cycle
    void applicationDidFinishLaunching();
    // False, with a notice, while a recording is recording, paused or saving.
    bool applicationShouldTerminate();
    // The teardown; runs once, later calls do nothing.
    void applicationWillTerminate();
    // Every way of quitting through the application: the check, then the teardown and the exit.
    // Answers whether the application is ending.
    bool requestTermination();
    // Files handed to the application: movies and GIFs open in the video editor, images in the
    // image editor, anything else is skipped silently.
    void openFiles(const std::vector<Url>& files);
    // The user started the application again: without a visible window the settings open.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool hasVisibleWindows() const;
    // A still capture is being prepared or taken (selection, markup, countdown), or a recording
    // is being prepared, records, pauses or saves.
    bool capturing() const;

    // MARK: actions
    void edit(const MediaItem& item);
    // "이미지 편집…": the clipboard's picture (as the preference says: never, at once, or after
    // asking), or the images chosen in the open dialog, each in an editor.
    void chooseImage();
    // The clipboard's picture saved as a capture of the managed folder, recorded, and edited.
    void editClipboard();
    // The picture already read from the clipboard, saved as a capture and opened in the editor.
    void editClipboardPicture(const ClipboardPicture& clipboard);
    static constexpr const char* kClipboardPrefix = "브리스클릿 클립보드";
    static constexpr const char* kCombinePrefix = "브리스클릿 합치기";
    // The tools' shared file chooser: non-modal, files only; `completion` gets the chosen files
    // and is not called on cancel.
    void chooseFile(ChooserTypes types, bool multiple, std::function<void(const std::vector<Url>&)> completion);
    // "이미지 합치기…": 2 to 20 chosen images go to the combine options window.
    void combineImages();
    // The files chosen to combine: fewer than 2 or more than 20 give a notice, the others open the
    // options window.
    void combineChosen(const std::vector<Url>& files);
    // "동영상 편집…": one movie or GIF in the video editor.
    void chooseVideo();
    // "화면 색상 추출": every pick opens a colour window of its own.
    void pickColor();
    // "화면 크기 재기": the size of a region chosen on the screen, in points, on the clipboard.
    void measure();
    // The clipboard text of a measured region: "121 × 80 pt" (halves away from zero).
    static std::string measureText(const Rect& region);
    // "이미지에서 QR 읽기…": the codes of one chosen image on the clipboard and in a result window.
    void chooseQR();
    // The codes of one image file, read in the background.
    void readCodes(const Url& file);
    // The body of the bus's translateImage: the image's text in the translation panel.
    void translate(const Url& file);
    void applyAppearance(const std::string& preference);
    // Logs the notice under "notice", then shows it.
    void notify(const std::string& title, const std::optional<std::string>& detail = std::nullopt);

    // MARK: commands
    // Builds the command table once: every row into the action registry, in table order, and
    // into the global hot keys.
    void registerActions();
    const std::vector<Command>& commands() const { return commands_; }
    static constexpr const char* unavailableNotice = "이 기능을 아직 쓸 수 없어요.";
    static constexpr const char* recoveredNotice = "중단된 녹화를 복구했어요";

    // MARK: status item and menus
    std::vector<MenuItem> statusMenuItems() override;
    std::vector<MenuItem> captureMenuItems() override;
    std::vector<MenuItem> recordingMenuItems() override;
    StatusIconInputs statusIconInputs() override;
    void runCommand(const std::string& id) override;
    void performMenuAction(MenuAction action) override;
    // The fixed items' actions.
    void togglePause();
    void stopRecording();
    void settings();
    void openPermissions();
    void checkForUpdates();
    void closeAllPins();
    void toggleDesktopIcons();
    // Applies what changed between two values of the capture preferences to the running system.
    void preferencesChanged(const CapturePreferences& from, const CapturePreferences& to);

    // MARK: bus handlers
    void bindFeatures();
    void route(const MediaItem& item);
    void startRecording(const std::string& commandId);
    void shareUpload(const Url& file, AppBus::UploadCompletion completion);
    void showTextResult(const std::string& text, const std::vector<Url>& links,
                        const std::vector<TextRecognition::Code>& codes);
    void recognizeText(const Url& file, AppBus::TextCompletion completion);
    void endProcessing(const Uuid& job, const std::optional<MediaItem>& item);
    void deleteCardFile(const MediaItem& item);

    // MARK: owned objects (created on first use where the build has them; null otherwise)
    AppBus& bus() const { return *bus_; }
    HistoryPanelService* historyPanel();
    QuickAccessService* quickAccess();
    CaptureService* capture();
    RecordingService* recording();
    ScrollCaptureService* scrollCapture();

    // The age limit of unsaved captures for a history retention: 0 (forever) is 3650 days, any
    // other value below 2 is one day.
    static int64_t unsavedCaptureAgeLimit(int64_t retentionDays);
    // The history's retention in days as stored under "settings.history" (30 when unreadable,
    // held within 0…90), for a build without the media library.
    static int64_t storedRetentionDays(UserDefaults& defaults);

    // True when the previous session did not end cleanly (known after start-up).
    bool previousSessionCrashed() const { return previousSessionCrashed_; }

private:
    explicit AppDelegate(AppDependencies dependencies);

    CapturePreferences loadPreferences() const;
    void log(std::string_view category, std::string_view message,
             Diagnostics::Level level = Diagnostics::Level::info) const;
    void scheduleUnsavedCleanup();
    // A take cut short by a crash is kept and put in the history, with one notice for them all;
    // what else the working folder holds from an earlier run is removed.
    void recoverWorkingMovies();
    void recordingStateChanged();
    void runLaunchTask(bool previousSessionCrashed);
    void reportTrayUnavailable();
    std::shared_ptr<CommandTargets> makeCommandTargets();
    // `askScreen`: whether to read the screen permission (only the status menu shows it).
    MenuContext menuContext(bool askScreen);
    double uptime() const;
    // Logs that a feature is missing from this build and says so in a notice.
    void unavailable(const std::string& what);

    AppDependencies deps_;
    AppBus* bus_;
    ActionRegistry* registry_;
    UserDefaults* defaults_;
    Diagnostics* diagnostics_;

    std::shared_ptr<HistoryPanelService> historyPanel_;
    std::shared_ptr<QuickAccessService> quickAccess_;
    std::shared_ptr<CaptureService> capture_;
    std::shared_ptr<RecordingService> recording_;
    std::shared_ptr<ScrollCaptureService> scrollCapture_;

    std::shared_ptr<CommandTargets> targets_;
    std::vector<Command> commands_;
    // The title of the command running now, named in the notice of a missing feature.
    std::optional<std::string> runningCommand_;

    std::shared_ptr<TimerHandle> launchTask_;
    bool launched_ = false;
    bool terminated_ = false;
    bool previousSessionCrashed_ = false;
};

}  // namespace capture::app
