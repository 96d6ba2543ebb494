#pragma once
// What a selection session knows about the pointer beyond its position: the window a click would
// take, and inside it the user-interface element the pointer rests on. Windows come from the
// session's list, front to back. Elements come from the element probe, asked only once the pointer
// has rested for 40 ms outside the element already known, off the main thread; a newer move, or the
// end of the session, makes an answer that arrives late count for nothing. The overlays never wait.
//
// Main thread only. Coordinates are global points (origin at the bottom-left of the primary
// display, y up).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BriskletCapture/Capture/ScreenSource.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"
#include "Platform/ScreenGeometry.h"

namespace capture::app {

class SelectionDetection {
public:
    // The debounce: how long the pointer has to rest before the element under it is looked up.
    static constexpr double kRestSeconds = 0.04;

    // ElementProbe::rect's shape: process, pointer, the bus's pixel space, window rectangle →
    // element.
    using Probe = std::function<std::optional<Rect>(
        int32_t pid, Point point, const platform::ScreenGeometry& space, const Rect& within)>;

    struct Services {
        // Timers on the main thread (the rest before a lookup).
        std::shared_ptr<Scheduler> scheduler;
        // Where the probe runs; it may block for up to its time-out.
        std::shared_ptr<Executor> background;
        // The main thread, where an answer is applied.
        std::shared_ptr<Executor> main;
        // Whether other applications' accessibility trees may be read; asked once per session, at
        // the first move that would look an element up.
        std::function<bool()> accessibilityTrusted;
        // The displays' pixels and points, which convert between global points and the bus's
        // top-left window-system pixels, display by display.
        std::function<platform::ScreenGeometry()> space;
        Probe probe;
    };
    // The running application's: the element probe over AT-SPI on the shared task pool, answers on
    // the main actor, the accessibility permission, and the screen source's desktop for the flip.
    static Services standard(std::shared_ptr<Scheduler> scheduler);

    // What the session has at the moment of a move.
    struct Move {
        Point pointer;
        const std::vector<ScreenSource::Window>& windows;
        const CapturePreferences& preferences;
        bool selectingWindow = false;  // window mode
        bool idle = false;             // the session's phase is idle
    };

    // `update` redraws the session; it runs after an answer changed the element.
    SelectionDetection(Services services, std::function<void()> update);
    ~SelectionDetection();
    SelectionDetection(const SelectionDetection&) = delete;
    SelectionDetection& operator=(const SelectionDetection&) = delete;

    // The first window of the list whose rectangle holds the point (half-open on the maximum
    // edges): the frontmost one, since the list runs front to back.
    static std::optional<ScreenSource::Window> windowUnder(const std::vector<ScreenSource::Window>& windows,
                                                           Point point);

    // After every pointer move: clears the element when detection does not apply, keeps it while
    // the pointer stays inside it, and otherwise starts a new lookup in place of the running one.
    void queryElement(const Move& move);

    // The detected element, if any; it may not contain the pointer (the pointer left it and the
    // lookup for the new place has not answered yet).
    const std::optional<Rect>& element() const;
    // A lookup is resting or running.
    bool querying() const;

    // The session ended: the running lookup is cancelled and no later answer is applied.
    void finish();

private:
    struct Query;
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace capture::app
