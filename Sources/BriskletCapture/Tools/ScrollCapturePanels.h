#pragma once
// The two windows of a running scrolling capture: the floating control panel (status, frame
// count, preview, the actions) at the top right of the screen that holds the region, and the
// click-through dashed frame just outside the region. Both are our own panels: their numbers are
// in ChromeWindows while they are shown, so no grab shows them. Without a compositing manager the
// frame's window is shaped to its outline, so nothing of it covers the region.
//
// Main thread only. The buttons hold the capture weakly and act through it; closing hands the
// widgets to the event loop for deletion, so a button may close the panels from its own click.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;

namespace capture::app {

class GlassPanel;
class ScrollCapture;
class ScrollPreviewStrip;
class ScrollSpinner;

// The panel's content: header, status line, preview and the row of actions.
class ScrollControls : public QWidget {
public:
    static constexpr int kColumnWidth = 420;
    static constexpr int kPadding = 14;

    explicit ScrollControls(std::weak_ptr<ScrollCapture> controller, QWidget* parent = nullptr);
    // Shows the controller's state now.
    void refresh();

    QAbstractButton* closeButton() const { return close_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* automaticButton() const { return automatic_; }
    QPushButton* nextButton() const { return next_; }
    QAbstractButton* saveButton() const { return save_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* countLabel() const { return count_; }
    QScrollArea* preview() const { return preview_; }

private:
    std::weak_ptr<ScrollCapture> controller_;
    ScrollSpinner* spinner_ = nullptr;
    QLabel* symbol_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QLabel* status_ = nullptr;
    QScrollArea* preview_ = nullptr;
    ScrollPreviewStrip* strip_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* automatic_ = nullptr;
    QPushButton* next_ = nullptr;
    QAbstractButton* save_ = nullptr;
};

// The dashed accent outline, drawn 1.5 points inside its bounds.
class ScrollFrameOverlayView : public QWidget {
public:
    static constexpr int kMargin = 3;
    explicit ScrollFrameOverlayView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class ScrollCapturePanels {
public:
    // `region` in global points (origin bottom left).
    ScrollCapturePanels(std::weak_ptr<ScrollCapture> controller, const Rect& region);
    ~ScrollCapturePanels();
    ScrollCapturePanels(const ScrollCapturePanels&) = delete;
    ScrollCapturePanels& operator=(const ScrollCapturePanels&) = delete;

    // Places, shows and registers both windows.
    void show();
    // Brings the control panel to the front.
    void raise();
    // Unregisters, hides and lets go of both windows.
    void close();
    void refresh();

    // Where the control panel's top-left corner goes on a screen whose visible area is `area`:
    // 20 points from its right edge and 18 below its top, never closer than 8 to its left edge.
    static QPoint panelOrigin(const QRect& area, const QSize& panel);

    // The frame's window number (0 before it is shown).
    int64_t frameWindow() const;
    QWidget* controlPanel() const;
    QWidget* framePanel() const { return frame_; }
    ScrollControls* controls() const { return controls_; }
    // Lays the control panel out at its fitting size without showing it.
    void layOut();

private:
    QRect regionOnScreen() const;
    Rect region_;
    GlassPanel* panel_ = nullptr;
    ScrollControls* controls_ = nullptr;
    ScrollFrameOverlayView* frame_ = nullptr;
    int64_t panelNumber_ = 0;
    int64_t frameNumber_ = 0;
};

}  // namespace capture::app
