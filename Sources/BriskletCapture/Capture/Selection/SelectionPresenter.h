#pragma once
// How the capture controller lays a selection over the screens without knowing the overlays: it
// asks a presenter for a session with everything the choice needs, keeps the session while it is
// open, and learns the outcome once through the completion. The overlay session plugs in here;
// without a presenter every choice ends as if the user had pressed Esc.

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "BriskletCapture/Capture/ScreenSource.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Capture/CaptureSurface.h"
#include "CaptureCore/Capture/SelectionRatio.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

// What the user chose: a rectangle in global points, or a window.
struct SelectionResult {
    std::variant<Rect, ScreenSource::Window> value;
    // The frozen displays the overlays painted while the user chose (the caller's frames, or the
    // ones the session froze itself because the overlays could not be see-through); empty when
    // the user looked at the live screen. A region is cut from these, so the file holds what the
    // user saw.
    std::vector<CaptureSlice> frozen;

    static SelectionResult region(const Rect& rect, std::vector<CaptureSlice> frozen = {}) {
        return {rect, std::move(frozen)};
    }
    static SelectionResult window(ScreenSource::Window window, std::vector<CaptureSlice> frozen = {}) {
        return {std::move(window), std::move(frozen)};
    }

    const Rect* regionValue() const { return std::get_if<Rect>(&value); }
    const ScreenSource::Window* windowValue() const { return std::get_if<ScreenSource::Window>(&value); }
    // The region, or the window's rectangle.
    Rect rect() const { return regionValue() ? *regionValue() : windowValue()->rect; }
};

// The buttons under an adjustable selection and what a click on one does.
struct SelectionToolbar {
    using Action = ToolbarButtonSetting::Action;

    std::vector<ToolbarButtonSetting> buttons;
    // What a double-click inside the selection performs; none: nothing.
    std::optional<Action> doubleClick;
    // Runs after the session has closed (its completion has already run with nothing).
    std::function<void(const SelectionResult&, Action)> handler;
};

// Everything a session is opened with.
struct SelectionRequest {
    // Candidate windows, frontmost first; empty when no window may be picked.
    std::vector<ScreenSource::Window> windows;
    // A click takes the window under the pointer (only ever set with windows to pick from).
    bool selectingWindow = false;
    // Frozen images of the displays; empty when the screen is live.
    std::vector<CaptureSlice> snapshots;
    // A drawn selection stays open to be adjusted (exactly when there is a toolbar).
    bool adjust = false;
    std::optional<SelectionToolbar> toolbar;
    // Recalled with Return.
    std::optional<Rect> previousRegion;
    // Return in the idle phase switches to picking a whole display.
    bool allowsDisplay = false;
    SelectionRatio ratio = SelectionRatio::free;
    std::optional<Size> fixedSize;
};

using SelectionCompletion = std::function<void(std::optional<SelectionResult>)>;

// An open selection. The caller holds it until the completion has run.
class SelectionSession {
public:
    virtual ~SelectionSession() = default;
    // Closes the selection as if the user had pressed Esc: the completion runs with nothing.
    virtual void cancel() {}
};

class SelectionPresenter {
public:
    virtual ~SelectionPresenter() = default;
    // Shows a session on every screen. The completion runs exactly once, on the main thread, with
    // the choice or with nothing (cancelled, or a toolbar action took over); it may run before
    // this returns when nothing could be shown.
    virtual std::shared_ptr<SelectionSession> present(SelectionRequest request,
                                                      SelectionCompletion completion) = 0;
};

}  // namespace capture::app
