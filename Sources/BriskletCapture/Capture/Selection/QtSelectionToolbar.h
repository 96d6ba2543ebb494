#pragma once
// The selection toolbar's own panel: an override-redirect window above the overlay panels (which
// are override-redirect too, so a managed window could never stack over them), never focused:
// the keys stay with the session's keyboard grab, which handles Return and the buttons' letters,
// while clicks reach the bar directly. Its window number is in ChromeWindows while it exists, so
// no grab and no window list ever contains it. Main thread only.

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "BriskletCapture/Capture/Selection/OverlayPool.h"
#include "BriskletCapture/Capture/Selection/SelectionToolbarHost.h"
#include "BriskletCapture/Capture/Selection/SelectionToolbarView.h"
#include "CaptureCore/Capture/CapturePreferences.h"

class QWidget;

namespace capture::app {

class QtSelectionToolbar final : public SelectionToolbarHost {
public:
    struct Options {
        // Qt's screens with their frames in global points; null: OverlayPool::qtScreens().
        std::function<std::vector<OverlayScreen>()> screens;
        // The saved fixed sizes, read anew for every bar; null: the stored capture preferences.
        std::function<std::vector<Size>()> customSizes;
    };

    QtSelectionToolbar();
    explicit QtSelectionToolbar(Options options);
    ~QtSelectionToolbar() override;

    void show(ScreenSelection& session) override;
    void position(const Rect& selection) override;
    void orderOut() override;
    void close() override;

    // The panel and its view while they exist.
    QWidget* panel() const { return panel_; }
    SelectionToolbarView* view() const { return view_; }
    // Where the bar went, in global points.
    const Rect& frame() const { return frame_; }

    // The panel's window title, which assistive tools read.
    static constexpr const char* kTitle = "선택 도구막대";
    static constexpr double kGap = 10;
    static constexpr double kInset = 10;
    static constexpr double kMargin = 8;

private:
    Options options_;
    std::vector<OverlayScreen> screens_;
    QPointer<QWidget> panel_;
    QPointer<SelectionToolbarView> view_;
    Rect frame_;
};

}  // namespace capture::app
