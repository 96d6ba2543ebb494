#pragma once
// BriskletCapture/Capture: still captures: the controller, the screens, the capture folder, the countdown.
// The coordinator of every still capture. A command arrives as a mode; the controller refuses it
// while another capture, selection or countdown runs, checks screen access, lists the windows,
// freezes the displays when asked, lets the user choose through the selection presenter, turns
// the choice into pixels, writes the file under the user's naming template and announces the new
// capture on the bus. The timer modes count down in a small panel first.
//
// Main thread only. Composition, cut-outs, encoding and writing run as detached work on the
// background executor and come back through the main actor; closures given to timers, panels,
// sessions and that work hold the controller weakly, so it always lives in a shared_ptr.
//
//   auto capture = CaptureController::create({.bus = &bus, .background = pool, .scheduler = timers,
//                                             .exportFolder = [folder] { return folder.resolve(); }});
//   capture->start(CaptureMode::area);

#include <QPointer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/CaptureService.h"
#include "BriskletCapture/Capture/Markup/InlineMarkup.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Capture/Selection/SelectionPresenter.h"
#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Services/AppSound.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Capture/CaptureSurface.h"
#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Platform/Qt/Pasteboard.h"

class QWidget;

namespace capture::app {

class CountdownState;
class GlobalShortcuts;
class Permissions;

class CaptureController : public CaptureService, public std::enable_shared_from_this<CaptureController> {
public:
    using Mode = CaptureMode;
    using ToolbarAction = ToolbarButtonSetting::Action;

    // The controller's own failures, with the text the user sees.
    class CaptureError : public std::exception {
    public:
        enum Code { noActiveWindow, cutoutUnsupported, noSubject };
        CaptureError(Code code) : code_(code) {}
        Code code() const { return code_; }
        const char* what() const noexcept override;
        friend bool operator==(const CaptureError& a, const CaptureError& b) { return a.code_ == b.code_; }

    private:
        Code code_;
    };

    static constexpr const char* kFilePrefix = "브리스클릿 캡처";
    static constexpr double kQuality = 0.9;
    static constexpr const char* kLastRegionKey = "capture.lastRegion";
    static constexpr const char* kFailureTitle = "캡처하지 못했어요";
    static constexpr const char* kSomeDisplaysTitle = "일부 화면을 캡처하지 못했어요";
    static constexpr const char* kSkippedDisplaysSuffix = "개 화면은 건너뛰었어요.";
    static constexpr const char* kNoPreviousRegion = "먼저 영역을 캡처하세요";
    static constexpr const char* kFolderUnusableTitle = "저장 폴더에 쓸 수 없어요";
    static constexpr const char* kFolderUnusableDetail = "캡처는 저장하지 않은 캡처로 보관했어요.";
    static constexpr const char* kKeptInMemoryDetail =
        "캡처는 메모리에 보관했어요. 공간을 비운 뒤 카드에서 다시 저장하세요.";
    static constexpr const char* kRecordingRefused = "녹화를 시작하지 못해 스크린샷으로 저장했어요";
    static constexpr const char* kScrollRefused = "스크롤 캡처를 시작하지 못해 스크린샷으로 저장했어요";
    static constexpr const char* kCopied = "복사했어요";
    static constexpr const char* kCopyFailed = "파일을 복사하지 못했어요";
    static constexpr const char* kSaved = "저장했어요";
    static constexpr const char* kLinkCopied = "공유 링크를 복사했어요";
    static constexpr const char* kLinkFailed = "링크를 만들지 못했어요";
    // The displays changed so that no display shows the region being marked up.
    static constexpr const char* kMarkupKeptTitle = "화면이 바뀌어 주석을 마치지 못했어요";
    static constexpr const char* kMarkupKeptDetail = "그린 내용은 저장하지 않은 캡처로 보관했어요.";
    // Before a live grab after the selection closed, so its overlays are off the screen.
    static constexpr double kToolbarSettle = 0.06;
    static constexpr double kCountdownStep = 1.0;
    static constexpr double kCountdownSettle = 0.15;

    struct Services {
        // The shared bus; required.
        AppBus* bus = nullptr;
        // Detached work (composition, cut-outs, encoding, writing, the default preset); required.
        std::shared_ptr<Executor> background;
        // The countdown's seconds; required for the timer modes.
        std::shared_ptr<Scheduler> scheduler;
        // Dates of files and items; null: the system clock.
        std::shared_ptr<Clock> clock;
        // Screen access and the identity test; null: Permissions::shared().
        Permissions* permissions = nullptr;
        // The capture preferences and the remembered region; null: the standard store.
        UserDefaults* defaults = nullptr;
        // The export folder (the capture folder's resolve); throws CancellationError when the user
        // backs out. Null: no export folder can be used.
        std::function<Url()> exportFolder;
        // Where unsaved captures are written; empty: AppFolders::managedCaptures() at each use.
        std::optional<Url> managedFolder;
        // Where a capture is kept that neither folder could take (a full disk); empty:
        // AppFolders::memoryCaptures() at each use.
        std::optional<Url> memoryFolder;
        // The overlay selection; null: every choice ends as cancelled.
        std::shared_ptr<SelectionPresenter> selection;
        // The editor's default preset for new captures: true when it replaced the file. Null: no
        // preset, the file stays as written.
        std::function<bool(const Url& file)> applyDefaultPreset;
        // The image with everything but its subject transparent (cropped to the subject when
        // `tight`); throws CaptureFileError::unreadable when it finds none. Null: not available.
        std::function<Image(const Image& image, bool tight)> cutout;
        // Text recognition of a captured image (copies the text, shows links and codes). Null:
        // not available.
        std::function<void(const Image& image)> recognize;
        // Translation of a stored capture (its text recognised and shown in the translation
        // panel). Null: not available.
        std::function<void(const Url& file)> translate;
        // Opens on-screen markup over a fresh capture (the toolbar's edit action and the markup
        // mode): the panels over `bounds` (global points) drawing into `markup`. `completion` runs
        // once, with the output or none for a cancel; the controller counts as busy until then and
        // then renders, saves and delivers the result itself. Returns what keeps the session
        // open. Null: not available.
        std::function<std::shared_ptr<void>(std::shared_ptr<InlineMarkup> markup, const Rect& bounds,
                                            std::function<void(std::optional<InlineMarkupOutput>)> completion)>
            markup;
        // Where the toolbar's copy action puts the capture; null: the desktop's clipboard.
        platform::Pasteboard* pasteboard = nullptr;
        // Shows a saved file in the file manager when `revealAfterSave` is on; null: not shown.
        std::shared_ptr<FileRevealer> revealer;
        // Null: AppSound::play.
        std::function<void(AppSound::Case)> play;
        // Null: the shared diagnostic log.
        std::function<void(Diagnostics::Level, const std::string& category, const std::string& message)> log;
        // The Olson zone of file names; empty: the zone current at each capture.
        std::string timeZone;
    };

    static std::shared_ptr<CaptureController> create(Services services);
    ~CaptureController() override;
    CaptureController(const CaptureController&) = delete;
    CaptureController& operator=(const CaptureController&) = delete;

    using CaptureService::start;
    void start(Mode mode) override;
    void shoot(const Rect& rect) override;
    bool ensurePermission() override;
    bool busy() const override { return !isIdle(); }
    // Decided by the tool hooks the controller was given, so a mode becomes available as soon as
    // its tool is wired: `ocr` needs `recognize`, `cutout` needs `cutout`, `translate` needs
    // `translate`, `markup` needs `markup`.
    bool available(Mode mode) const override;

    static constexpr const char* kUnavailable = "이 기능을 아직 쓸 수 없어요.";
    void chooseRegion(bool forRecording, std::function<void(std::optional<Rect>)> completion) override;

    // The region of the last area capture, from "capture.lastRegion"; none when nothing usable is
    // stored.
    std::optional<Rect> lastRegion() const;

    // Nothing is running: no capture task, no selection, no markup, no countdown.
    bool isIdle() const { return !working_ && !selection_ && !markup_ && !countdownTask_; }
    bool isMarkingUp() const { return markup_ != nullptr; }
    bool isWorking() const { return working_; }
    bool isSelecting() const { return selection_ != nullptr; }
    bool isCountingDown() const { return countdownTask_ != nullptr; }
    // The countdown panel while it exists, its number and its Esc key.
    QWidget* countdownWindow() const;
    std::optional<int> countdownRemaining() const;
    std::optional<uint32_t> countdownEscape() const { return countdownEscape_; }

private:
    explicit CaptureController(Services services);

    // Work that ends a capture task: nothing on success, a report for any error but a cancellation.
    using Done = std::function<void(std::exception_ptr)>;

    // What a choice turned into.
    struct Captured {
        Image image;
        double scale = 1;
        Rect bounds;
        std::optional<ScreenSource::Window> window;
    };

    struct OpenSelection {
        std::shared_ptr<SelectionSession> session;
    };
    struct OpenMarkup {
        std::shared_ptr<InlineMarkup> markup;
        std::shared_ptr<void> session;
    };
    struct CountdownTask {
        std::shared_ptr<TimerHandle> timer;
    };

    CapturePreferences preferences() const;
    UserDefaults& defaults() const;
    Permissions& permissions() const;
    Date now() const;
    void log(Diagnostics::Level level, const std::string& message,
             const std::string& category = "capture") const;
    void play(AppSound::Case sound) const;
    void notify(const std::string& title, const std::optional<std::string>& detail = std::nullopt) const;

    bool refuses();
    // Clears `working` and reports the error, if any; the end of every capture task.
    Done taskEnd();
    template <class T>
    void detached(std::function<T()> work, std::function<void(T)> then, Done fail);

    void run(Mode mode);
    void captureDisplays(Mode mode, std::vector<ScreenSource::Display> targets, size_t index,
                         std::shared_ptr<std::vector<uint32_t>> failures, bool cursor, Done done);
    void select(Mode mode, std::vector<ScreenSource::Window> windows, std::vector<CaptureSlice> frames);
    void open(SelectionRequest request, SelectionCompletion completion);
    void finish(const SelectionResult& result, Mode mode, std::vector<CaptureSlice> frames, Done done);
    void report(std::exception_ptr error);
    void toolbarAction(const SelectionResult& result, ToolbarAction action,
                       const std::vector<CaptureSlice>& frames);
    void toolbarCapture(const SelectionResult& result, ToolbarAction action, std::vector<CaptureSlice> frames,
                        Done done);
    void toolbarPerform(const SelectionResult& result, ToolbarAction action, bool frozen, Captured captured,
                        Done done);
    void uploaded(AppBus::UploadResult result);
    void openMarkup(Captured captured, MediaItem::Source source, Done done);
    // Flattens the marks over the capture, saves it (the export folder for `save`, the unsaved
    // captures otherwise), remembers the editing state and its sidecar, and delivers the file.
    void finishMarkup(std::shared_ptr<InlineMarkup> markup, Rect bounds, MediaItem::Source source,
                      InlineMarkupOutput output, Done done);
    void deliverMarkup(MediaItem item, InlineMarkupOutput output, Done done);

    void image(const SelectionResult& result, std::vector<CaptureSlice> frames,
               std::function<void(Captured)> then, Done fail);
    void publish(Image image, double scale, Rect bounds, MediaItem::Source source, Mode mode,
                 std::optional<std::string> appName, std::optional<std::string> title, Done done);
    void announce(MediaItem item, Mode mode, Done done);
    void store(Image image, double scale, Rect bounds, MediaItem::Source source, CaptureImageFormat format,
               bool toExportFolder, std::optional<std::string> appName, std::optional<std::string> title,
               std::function<void(MediaItem)> then, Done fail, bool sayKeptUnsaved = true);
    void rememberRegion(const Rect& bounds);

    void startCountdown(Mode mode);
    void countdownStep(std::shared_ptr<CountdownTask> task, int remaining, Mode mode);
    void cancelCountdown(const std::shared_ptr<CountdownTask>& task);
    void endCountdown();

    Services services_;
    std::shared_ptr<OpenSelection> selection_;
    std::shared_ptr<OpenMarkup> markup_;
    bool working_ = false;
    QPointer<QWidget> countdownWindow_;
    QPointer<CountdownState> countdownState_;
    std::shared_ptr<CountdownTask> countdownTask_;
    std::optional<uint32_t> countdownEscape_;
    QPointer<GlobalShortcuts> countdownShortcuts_;
};

}  // namespace capture::app
