#pragma once
// BriskletCapture/Capture/Selection: the interactive selection: overlays on every screen, detection, toolbar.
// The interactive step of a capture: overlays on every screen, a selection rectangle in global
// points (origin at the bottom-left of the primary display, y up) that the mouse draws, moves and
// resizes and the keys nudge, window and whole-display picking, the magnifier with its colour
// readout, and a completion that runs exactly once with a region, a window, or nothing when the
// user cancelled.
//
// Use:
//     auto session = ScreenSelection::create(options, [](std::optional<ScreenSelection::Result> r) {...});
//     session->show();
// Keep the session while it is open. The overlays feed it events (mouse, keys, scrolling); the
// session computes one OverlayState after each and has every surface draw it, so tests drive it
// with synthetic events and read the state back. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Capture/Selection/OverlayKeyHandling.h"
#include "BriskletCapture/Capture/Selection/OverlayState.h"
#include "BriskletCapture/Capture/Selection/SelectionDetector.h"
#include "BriskletCapture/Capture/Selection/SelectionEnvironment.h"
#include "CaptureCore/Capture/BackdropSampler.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Capture/CaptureSurface.h"
#include "CaptureCore/Capture/SelectionFilm.h"
#include "CaptureCore/Capture/SelectionGeometry.h"
#include "CaptureCore/Capture/SelectionRatio.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"
#include "Platform/Qt/KeyPress.h"

namespace capture::app {

// One scroll step over an overlay. Qt's wheel angle comes as notches (120 eighths of a degree
// each); touchpads send pixel deltas, which count as precise.
struct SelectionScroll {
    double preciseDelta = 0;
    double delta = 0;
    uint32_t modifiers = 0;  // KeyCodes masks
};

class ScreenSelection final : public OverlayKeyHandling,
                              public SelectionDetectionContext,
                              public std::enable_shared_from_this<ScreenSelection> {
public:
    // What the user chose: a region (global points) or a window.
    struct Result {
        std::variant<Rect, ScreenSource::Window> value;
        // The frozen frames the overlays painted beneath the selection; empty over a live screen.
        // Set by the session when it hands the result out.
        std::vector<CaptureSlice> frozen;
        // In colour picking: the frozen pixel clicked (its rectangle is the region).
        std::optional<PixelBGRA> color;

        static Result region(const Rect& rect) { return Result{rect, {}, std::nullopt}; }
        static Result window(const ScreenSource::Window& window) { return Result{window, {}, std::nullopt}; }
        bool isRegion() const { return std::holds_alternative<Rect>(value); }
        bool isWindow() const { return std::holds_alternative<ScreenSource::Window>(value); }
        // The region, or the window's rectangle.
        Rect rect() const;
        const ScreenSource::Window* windowValue() const { return std::get_if<ScreenSource::Window>(&value); }
    };
    using Completion = std::function<void(std::optional<Result>)>;

    using ToolbarAction = ToolbarButtonSetting::Action;
    struct Toolbar {
        std::vector<ToolbarButtonSetting> buttons;
        std::optional<ToolbarAction> doubleClick;  // what a double-click inside the selection does
        std::function<void(const Result&, ToolbarAction)> handler;
    };

    // The toolbar's size menu.
    struct SizeChoice {
        enum class Kind { ratio, fixed, flip, saveCurrent };
        Kind kind = Kind::ratio;
        SelectionRatio ratio;       // for `ratio`
        std::optional<Size> fixed;  // for `fixed`: none clears the fixed size
        static SizeChoice ofRatio(SelectionRatio r) { return {Kind::ratio, r, std::nullopt}; }
        static SizeChoice ofFixed(std::optional<Size> s) { return {Kind::fixed, SelectionRatio::free, s}; }
        static SizeChoice flip() { return {Kind::flip, SelectionRatio::free, std::nullopt}; }
        static SizeChoice saveCurrent() { return {Kind::saveCurrent, SelectionRatio::free, std::nullopt}; }
    };

    struct Options {
        std::vector<ScreenSource::Window> windows;  // candidates, frontmost first
        bool selectingWindow = false;               // window mode (only with windows)
        std::vector<CaptureSlice> snapshots;        // frozen frames of the displays, if any
        bool adjust = false;                        // a drawn selection stays open for adjusting
        std::optional<Toolbar> toolbar;
        std::optional<Rect> previousRegion;  // recalled with Return
        bool allowsDisplay = false;          // Return in idle toggles whole-display picking
        // Colour picking instead of selecting: every display frozen, the magnifier with its
        // pixel grid and the colour under the pointer always shown, a click picks that pixel,
        // the arrow keys move the pointer's pixel by one, Esc cancels.
        bool pickColor = false;
    };

    enum class Phase { pending, dragging, moving, resizing, outside, idle, adjusting };

    // Fixed sizes the toolbar offers before the saved ones.
    static const std::array<Size, 3> fixedSizePresets;
    // True from show() until finish(): cards then register no hover keys, pins take no key focus.
    static bool active();

    // `environment` entries left empty take the application's standard services.
    static std::shared_ptr<ScreenSelection> create(Options options, Completion completion,
                                                   SelectionEnvironment environment = {});
    ~ScreenSelection() override;  // an open session is closed without calling the completion
    ScreenSelection(const ScreenSelection&) = delete;
    ScreenSelection& operator=(const ScreenSelection&) = delete;

    void show();
    // Closes everything and calls the completion, once; later calls do nothing.
    void finish(std::optional<Result> result);
    // Confirms the result, or in adjust mode turns it into an adjustable selection.
    void complete(const Result& result);

    // --- Events, global points; modifiers are KeyCodes masks ---
    void mouseDown(Point point, int clicks, uint32_t modifiers);
    void mouseDragged(Point point, uint32_t modifiers);
    void mouseUp(Point point, uint32_t modifiers);
    void mouseMoved(Point point);
    void rightMouseDown();
    void scrolled(const SelectionScroll& scroll);
    bool overlayKeyDown(const platform::KeyPress& key) override;
    void overlayKeyUp(const platform::KeyPress& key) override;
    void overlayFlagsChanged(uint32_t modifiers) override;

    // --- Toolbar ---
    // A toolbar button: ends the session and hands the selection to the toolbar's handler.
    void perform(ToolbarAction action);
    void choose(const SizeChoice& choice);
    void toggleWindowMode();

    // --- Drawing ---
    // Recomputes the state and has every surface draw it.
    void update();
    OverlayState drawingState();
    SelectionCursor cursor() const;
    std::string guide() const;
    std::string coordinateText() const;
    std::optional<OverlayLoupe> loupe() const;
    // A pixel of a frozen frame (`slice`), or of a display frozen on the window system's side
    // (`frozen`, an index of frozenDisplays(), when `slice` is null).
    struct PixelHit {
        const CaptureSlice* slice;
        int x;
        int y;
        int frozen = -1;
    };
    std::optional<PixelHit> pixel(Point point) const;
    // Where colour picking reads: the pointer moved by the arrow keys since the last mouse move.
    Point pickPoint() const;
    bool samePixel(Point a, Point b) const;
    std::optional<std::string> hex(Point point) const;
    void copyColor();

    // --- State, for the toolbar, the capture controller and tests ---
    bool isOpen() const override { return shown_ && !finished_; }
    bool isFinished() const { return finished_; }
    Phase phase() const { return phase_.kind; }
    const std::optional<Rect>& selection() const { return selection_; }
    const std::optional<ScreenSource::Window>& selectedWindow() const { return selectedWindow_; }
    bool selectingDisplay() const { return selectingDisplay_; }
    bool spaceMoveRunning() const { return space_.has_value(); }
    const SelectionRatio& ratio() const { return ratio_; }
    const std::optional<Size>& fixedSize() const { return fixedSize_; }
    double zoom() const { return zoom_; }
    SelectionFilm tone() const { return tone_.film; }
    // The frozen frames: the caller's, or those the session grabbed for its backdrop or magnifier.
    const std::vector<CaptureSlice>& snapshots() const { return snapshots_; }
    // In colour picking: the displays frozen on the window system's side, in place of snapshots.
    const std::vector<ScreenSource::FrozenDisplay>& frozenDisplays() const { return frozen_; }
    // The frames the overlays paint beneath everything: what the user sees, when not the live
    // screen. Empty over a live (see-through) screen.
    const std::vector<CaptureSlice>& shownFrames() const { return shownFrames_; }
    const Rect& bounds() const { return bounds_; }
    const std::vector<SelectionOverlays::Screen>& screens() const { return screens_; }
    const std::optional<Toolbar>& toolbar() const { return toolbar_; }
    const CapturePreferences& preferences() const { return preferences_; }
    std::optional<ScreenSource::Window> windowUnder(Point point);

    // SelectionDetectionContext
    const std::vector<ScreenSource::Window>& candidateWindows() const override { return windows_; }
    const CapturePreferences& selectionPreferences() const override { return preferences_; }
    bool selectingWindow() const override { return selectingWindow_; }
    bool isIdle() const override { return phase_.kind == Phase::idle; }
    Point pointerLocation() const override { return pointer_; }
    double primaryDisplayHeight() const override;
    std::optional<Rect> detectedElement() const override { return element_; }
    void setDetectedElement(std::optional<Rect> element) override;

private:
    struct PhaseState {
        Phase kind = Phase::idle;
        Point down;                                  // pending, moving, outside
        std::optional<ScreenSource::Window> window;  // pending
        Point anchor;                                // dragging
        Rect original;                               // moving, resizing
        SelectionHandle handle = SelectionHandle::topLeft;
    };
    struct SpaceMove {
        Point pressedAt;
        Rect rect;
        Point anchor;
    };
    struct Preview {
        Rect frame;
        BackdropSampler sampler;
    };

    ScreenSelection(Options options, Completion completion, SelectionEnvironment environment);

    void drag();
    void dragTo(Point point, uint32_t modifiers);
    void doubleClick();
    void confirmWithToolbar(ToolbarAction action);
    std::optional<Result> toolbarResult() const;
    std::optional<ToolbarButtonSetting> firstVisibleButton() const;
    void showToolbar();
    void positionToolbar();
    void closeToolbar();
    void applyCursor();
    void ensureSnapshots();
    void loadPreviews();
    void updateTone(const Rect& rect);
    void scheduleVisibilityCheck();
    void verifyVisibility();
    void takeKeyboard(size_t index, int attempt);
    void pick();
    // The hit's frame size and the pixels of `area` of it (clipped), or its colour; null or none
    // when they cannot be read.
    Size pixelSize(const PixelHit& hit) const;
    Image pixels(const PixelHit& hit, const Rect& area) const;
    std::optional<PixelBGRA> color(const PixelHit& hit) const;
    std::string pickGuide() const;
    void teardown();
    std::optional<size_t> screenIndexAt(Point point) const;
    std::optional<Rect> screenFrameAt(Point point) const;
    double scaleAt(Point point) const;
    std::string sizeText(const Rect& rect) const;

    // Arguments
    std::vector<ScreenSource::Window> windows_;
    bool selectingWindow_ = false;
    std::vector<CaptureSlice> snapshots_;
    std::vector<CaptureSlice> shownFrames_;
    std::vector<ScreenSource::FrozenDisplay> frozen_;
    // The last block of a frozen display read back around the pointer: the magnifier's moves and
    // the pick read from it while they stay inside.
    struct FrozenTile {
        int display = -1;
        Rect pixels;
        Image image;
    };
    mutable std::optional<FrozenTile> tile_;
    bool adjust_ = false;
    std::optional<Toolbar> toolbar_;
    std::optional<Rect> previousRegion_;
    bool allowsDisplay_ = false;
    bool pickColor_ = false;
    // Arrow-key steps since the last mouse move, in display pixels (x right, y down).
    int nudgeX_ = 0, nudgeY_ = 0;
    Completion callback_;
    SelectionEnvironment env_;
    std::unique_ptr<SelectionDetector> detection_;

    CapturePreferences preferences_;
    std::vector<ScreenSource::Display> displays_;
    Rect bounds_;
    std::vector<SelectionOverlays::Screen> screens_;
    PhaseState phase_;
    std::optional<Rect> selection_;
    std::optional<ScreenSource::Window> selectedWindow_;
    Point pointer_;
    uint32_t modifiers_ = 0;
    std::optional<SpaceMove> space_;
    SelectionRatio ratio_;
    std::optional<Size> fixedSize_;
    double zoom_ = 1;
    std::optional<Date> copiedUntil_;
    bool loadingSnapshots_ = false;
    std::map<uint32_t, Preview> previews_;
    SelectionFilmState tone_;
    bool toolbarShown_ = false;
    std::shared_ptr<TimerHandle> cursorTimer_;
    std::shared_ptr<TimerHandle> visibilityTimer_;
    std::shared_ptr<TimerHandle> keyboardTimer_;
    std::vector<std::shared_ptr<TimerHandle>> pending_;  // snapshot, preview and copy-hint work
    int visibilityChecks_ = 0;
    std::optional<size_t> keyIndex_;
    std::optional<Rect> element_;
    bool selectingDisplay_ = false;
    bool shown_ = false;
    bool finished_ = false;
};

}  // namespace capture::app
