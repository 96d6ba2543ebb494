#pragma once
// A small floating panel around one view of the recording controls (the preparation toolbar or
// the recording bar): above other windows on every desktop, placed beside the recording area,
// and remembering where the user dragged it. The remembered origin (the panel's lower-left
// corner in global points, y up) is kept in the user's defaults as a point string ("{x, y}")
// under `defaultsKey` and wins over the placement beside the area from then on, also after a
// restart, pulled back onto a screen when its screen is gone.
//
//   FloatingControls bar(new RecordingBar(model), "recording.barOrigin", false);
//   bar.place(area);
//   bar.panel()->orderFront();
//
// Thread: main.

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "BriskletCapture/Recording/Chrome/RecordingPanel.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture {
class UserDefaults;
}

namespace capture::app {

class FloatingControls : public QObject {
public:
    static constexpr double screenMargin = 10;
    static constexpr const char* toolbarKey = "recording.toolbarOrigin";
    static constexpr const char* barKey = "recording.barOrigin";

    // Takes ownership of `content`. `takesKey`: the panel may become the key window (the toolbar);
    // otherwise it never takes the keyboard (the bar). Null defaults: the standard store.
    FloatingControls(QWidget* content, std::string defaultsKey, bool takesKey,
                     UserDefaults* defaults = nullptr,
                     std::shared_ptr<const RecordingScreens> screens = nullptr);
    ~FloatingControls() override;

    // The owner orders it in and out, makes it key and gives it a key handler; it is never closed.
    RecordingPanel* panel() const { return panel_; }
    const std::string& defaultsKey() const { return defaultsKey_; }

    // Sizes the panel to its content, then moves it to the remembered origin (kept on a screen)
    // or beside `area`.
    void place(const Rect& area);
    // The remembered origin, if any.
    std::optional<Point> remembered() const;
    // After every move of the panel: remembers a move the user made while the panel is shown.
    void userMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<RecordingPanel> panel_;
    std::string defaultsKey_;
    UserDefaults* defaults_;
    bool placing_ = false;
    std::optional<Point> placed_;  // where place() last put the panel
};

}  // namespace capture::app
