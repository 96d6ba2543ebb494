#pragma once
// The countdown before a recording starts: a square glass panel in the middle of the area with
// the seconds left in large digits and "Esc 취소" beneath, counting down once a second. Then it
// tells its owner whether to start: true when the count ran out (at once for less than one
// second), false when the user pressed Escape. The owner's cancel() ends it without any answer;
// so does a second run().
//
//   countdown.run(3, area, [](bool start) { … });   // about 3.12 s later: start == true
//
// Timers come from the injected scheduler. Thread: main.

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "BriskletCapture/Recording/Chrome/RecordingPanel.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"

class QLabel;

namespace capture::app {

class RecordingCountdown {
public:
    static constexpr double tick = 1;
    static constexpr double settle = 0.12;  // after the panel went, before the answer

    // Null: Qt's timers and the real screens.
    explicit RecordingCountdown(std::shared_ptr<Scheduler> scheduler = nullptr,
                                std::shared_ptr<const RecordingScreens> screens = nullptr);
    ~RecordingCountdown();
    RecordingCountdown(const RecordingCountdown&) = delete;
    RecordingCountdown& operator=(const RecordingCountdown&) = delete;

    // The completion is called at most once, never from inside run() for one second or more.
    void run(int seconds, const Rect& area, std::function<void(bool)> completion);
    // Ends a running countdown without calling its completion. Safe when nothing runs.
    void cancel();

    // The panel while it is shown, and the number on it.
    RecordingPanel* panel() const { return panel_; }
    std::optional<int> shownValue() const;
    bool running() const { return timer_ != nullptr; }

    // The panel's side for an area: 0.6 of its smaller side, within 110…200 points.
    static double side(const Rect& area);
    // The square of `side` centred on the area, moved onto the first screen that holds the area's
    // centre.
    static Rect square(const Rect& area, const std::vector<Rect>& screens);

private:
    void count(int value, uint64_t generation);

    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<const RecordingScreens> screens_;
    QPointer<RecordingPanel> panel_;
    QPointer<QLabel> value_;
    std::shared_ptr<TimerHandle> timer_;
    std::function<void(bool)> completion_;
    uint64_t generation_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace capture::app
