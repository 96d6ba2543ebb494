#pragma once
// BriskletCapture/Tools: the tools: scrolling capture, combining, results, translation, command line.
// The scrolling capture: the user picks a region inside one display, a control panel and a dashed
// frame around the region appear, and the region is read frame by frame while its content
// scrolls, either by hand ("다음 영역", one frame a press) or automatically (one wheel notch at
// the region's centre, then a frame, until the page stops moving, the window under the centre
// changes, or the user stops it). The frames are joined by a ScrollStitcher and saved as one
// "scrolling" capture through the bus's after-capture routing.
//
// Main thread only. Composition, stitching, preview scaling and saving run on the background
// executor; each reader and each preview carries the session it belongs to, so work that outlives
// its session (after a cancel or a new session) reports nothing. The stitcher is a value: a copy
// goes to the background and the returned copy replaces it.
//
//   auto scroll = ScrollCapture::create(ScrollCapture::standardServices(bus, capture, pool, timers));
//   scroll->begin();

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/CaptureService.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Tools/ScrollCaptureService.h"
#include "CaptureCore/Capture/ScrollStitcher.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Uuid.h"
#include "Platform/ScrollWheel.h"

namespace capture::app {

class ScrollCapturePanels;

class ScrollCapture : public ScrollCaptureService, public std::enable_shared_from_this<ScrollCapture> {
public:
    // The window automatic scrolling drives: its number, its process and the point the wheel is
    // turned at (global points, origin top left).
    struct ScrollTarget {
        uint32_t window = 0;
        int32_t pid = 0;
        Point point;
        friend bool operator==(const ScrollTarget&, const ScrollTarget&) = default;
    };

    struct Services {
        AppBus* bus = nullptr;                 // required
        CaptureService* capture = nullptr;     // chooses regions; null: begin() does nothing
        std::shared_ptr<Executor> background;  // required
        std::shared_ptr<Scheduler> scheduler;  // required: the waits after a notch
        std::shared_ptr<Clock> clock;          // null: the system clock
        UserDefaults* defaults = nullptr;      // null: the standard store
        std::optional<Url> managedFolder;      // empty: AppFolders::managedCaptures()
        // The displays; null: ScreenSource::displays().
        std::function<std::vector<ScreenSource::Display>()> displays;
        // One grab of a display without the pointer; throws. Null: ScreenSource::captureDisplays.
        std::function<std::vector<CaptureSlice>(const ScreenSource::Display&)> grab;
        // Global points (origin top left) to root pixels; null: through ScreenSource::geometry().
        std::function<Point(Point)> toPixels;
        // The height in points of the main display; null: the first display's.
        std::function<double()> mainHeight;
        // Wheel input and the window list; null or unavailable: manual reading only.
        std::shared_ptr<platform::ScrollWheel> wheel;
        int64_t ownPid = 0;  // 0: this process
        // Whether panels are made at all (tests of the state alone leave them out).
        bool panels = true;
    };

    static constexpr const char* kFilePrefix = "브리스클릿 스크롤";
    static constexpr double kNotchWait = 0.45;
    static constexpr double kStillWait = 0.35;
    static constexpr int kPreviewSide = 420;

    // Texts of the status line and notices.
    static constexpr const char* kOtherDisplays = "한 화면 안에서 스크롤 영역을 선택하세요";
    static constexpr const char* kTargetChanged =
        "대상 창이 바뀌어 멈췄어요. 지금까지 찍은 내용을 저장할 수 있어요.";
    static constexpr const char* kTargetCovered = "대상 창이 가려져 멈췄어요.";
    static constexpr const char* kNoPermission =
        "자동 스크롤에는 X 서버의 XTEST 확장이 필요해요. 직접 스크롤하고 다음 영역을 추가할 수도 있어요.";
    static constexpr const char* kNoTarget =
        "선택한 창의 가운데가 보여야 자동으로 스크롤할 수 있어요. 직접 이어 찍을 수도 있어요.";
    static constexpr const char* kStopped = "자동 스크롤을 멈췄어요.";
    static constexpr const char* kAcceptedManual =
        "자동 스크롤을 누르거나 직접 스크롤한 뒤 다음 영역을 추가하세요.";
    static constexpr const char* kAcceptedAuto = "자동으로 이어 찍고 있어요.";
    static constexpr const char* kUnchangedManual = "화면이 그대로예요. 아래로 스크롤해 주세요.";
    static constexpr const char* kUnchangedAuto = "화면이 더 움직이지 않아 멈췄어요. 결과를 저장하세요.";
    static constexpr const char* kNoOverlap =
        "겹치는 영역을 찾지 못했어요. 위로 조금 돌아간 뒤 다시 시도하세요.";
    static constexpr const char* kLimit = "이미지 최대 크기에 도달했어요. 지금까지 캡처한 내용을 저장하세요.";

    static std::shared_ptr<ScrollCapture> create(Services services);
    // The application's services: the screen source, X11 wheel input, the standard store.
    static Services standardServices(AppBus& bus, CaptureService* capture,
                                     std::shared_ptr<Executor> background,
                                     std::shared_ptr<Scheduler> scheduler);
    ~ScrollCapture() override;
    ScrollCapture(const ScrollCapture&) = delete;
    ScrollCapture& operator=(const ScrollCapture&) = delete;

    // Thread: main.
    void begin() override;
    bool begin(const Rect& region) override;
    void startAutomatic();
    void captureNext();
    void stopAutomatic();
    void save();
    void clear();

    // The published state the panel shows. Thread: main.
    const std::string& status() const { return status_; }
    bool busy() const { return busy_; }
    int count() const { return count_; }
    bool automatic() const { return automatic_; }
    bool saving() const { return saving_; }
    bool open() const { return target_.has_value(); }
    // The preview: the stitched image's bands scaled to the preview width, top down, then the
    // last frame's part below its seam.
    const std::vector<Image>& previewBands() const { return previewBands_; }
    const Image& previewTail() const { return previewTail_; }
    bool hasPreview() const { return !previewBands_.empty() || !previewTail_.isNull(); }
    std::optional<Rect> region() const;
    std::optional<ScrollTarget> scrollTarget() const { return scrollTarget_; }
    double scale() const { return scale_; }
    // Runs after every change of the state above.
    std::function<void()> onChange;
    // The panels while a session is open (null otherwise, or without panels).
    ScrollCapturePanels* panels() const { return panels_.get(); }

    // The pixels a step of automatic scrolling aims at for a region `height` points high: 15 %,
    // at least 1 and at most 120.
    static int stepFor(double height);
    // The window under `pixel` in `frontToBack`: windows that are not there, have no process or
    // number, are fully transparent or are our own pass-through windows are passed over; the
    // first other one decides, and only an ordinary window of another process is a target.
    static std::optional<ScrollTarget> windowAt(const std::vector<platform::WindowInfo>& frontToBack,
                                                Point pixel, Point point, int64_t ownPid,
                                                const std::set<int64_t>& passThrough);

private:
    explicit ScrollCapture(Services services);

    struct Reader;
    using Answer = ScrollStitcher::Update;

    void changed();
    std::optional<ScrollTarget> lookUp(Point point) const;
    Point centrePoint() const;
    void startReader(bool automaticMode);
    void step(const std::shared_ptr<Reader>& reader);
    void readAndJudge(const std::shared_ptr<Reader>& reader, bool secondLook);
    void readFrame(const std::shared_ptr<Reader>& reader, std::function<void(std::optional<Answer>)> done);
    void judged(const std::shared_ptr<Reader>& reader, Answer answer);
    void finish(const std::shared_ptr<Reader>& reader, const std::optional<std::string>& status);
    void updatePreview();
    bool sessionIs(const Uuid& session) const { return session == session_; }

    Services s_;
    std::optional<ScrollStitcher> stitcher_;
    std::unique_ptr<ScrollCapturePanels> panels_;
    std::optional<std::pair<Rect, ScreenSource::Display>> target_;
    double scale_ = 1.0;
    std::string status_;
    bool busy_ = false;
    int count_ = 0;
    bool automatic_ = false;
    bool saving_ = false;
    std::shared_ptr<Reader> reader_;
    Uuid session_;
    std::optional<ScrollTarget> scrollTarget_;

    // The preview: scaled bands by their index in the stitcher, and the tail of the newest job.
    std::vector<Image> previewBands_;
    Image previewTail_;
    uint64_t previewSequence_ = 0;
    uint64_t previewApplied_ = 0;
    std::map<size_t, Image> previewPending_;
};

}  // namespace capture::app
