#pragma once
// One ready overlay panel per screen, so that a selection covers every screen the moment its
// shortcut is pressed: the panels are made ahead of need (at launch and after screen changes),
// borrowed by the selection session with begin() and handed back when it ends. A screen whose
// frame changed gets a new panel; screen changes while the panels are idle rebuild them all,
// 0.3 seconds after the last change.
//
// Panels are override-redirect windows: the window manager neither decorates, moves, stacks nor
// focuses them, so they lie above every managed window, full-screen ones included, and take the
// keys only through the session's keyboard grab. Main thread only.

#include <QPointF>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "BriskletCapture/Capture/Selection/OverlayKeyHandling.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"

class QKeyEvent;
class QMouseEvent;

namespace capture::app {

// A screen as the pool sees it.
struct OverlayScreen {
    std::optional<uint32_t> displayId;  // none: the screen matches no display, and gets no panel
    Rect frame;                         // global points, y up
    QRect geometry;                     // Qt's logical coordinates, where the panel goes
    double scale = 1;
    Rect visibleFrame;  // global points, without the desktop's panels

    // Qt's logical coordinates ↔ global points, through this screen (straight lines beyond it).
    Point toGlobal(QPointF qt) const;
    QPointF toQt(Point global) const;
};

class OverlayPanel : public QWidget {
public:
    // A hidden, frameless, override-redirect panel covering `screen`; its native window exists.
    OverlayPanel(const OverlayScreen& screen, bool translucent);

    const Rect& frame() const { return frame_; }
    void setFrame(const OverlayScreen& screen);
    // The window number that ChromeWindows and the keyboard grab know.
    int64_t windowNumber() const { return number_; }

    std::weak_ptr<OverlayKeyHandling> keyHandler;

    // Qt's modifiers as KeyCodes masks (Ctrl is ⌘, Alt is ⌥, Super is ⌃).
    static uint32_t modifierMask(Qt::KeyboardModifiers modifiers);

    // The view that fills the panel; the panel takes ownership. Null removes (and deletes) it.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // The pointer's global position (Qt's logical coordinates) of the event being delivered, as
    // exact as the window got it. Qt hands widgets positions rounded to whole logical pixels: on a
    // screen at a scale above 1 that loses device pixels, and the last pixel row or column rounds
    // onto the screen's edge, outside it. `rounded` is the widget event's global position; when it
    // is not the rounding of the window's last pointer event, it is returned as it is.
    QPointF exactGlobal(QPointF rounded) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A pointer event that reached the panel itself: Qt finds the widget under a rounded position,
    // which on the last pixel row or column of a screen at a scale above 1 lies past the content.
    void forward(QMouseEvent* event);

    Rect frame_;
    int64_t number_ = 0;
    QWidget* content_ = nullptr;
    std::optional<QPointF> pointer_;  // the window's last pointer event, global
};

class OverlayPool {
public:
    using ScreenList = std::function<std::vector<OverlayScreen>()>;

    // The application's pool over Qt's screens, with timers on the Qt main loop. Made on first use.
    static OverlayPool& shared();
    // Qt's screens with the display of each (ScreenSource), in Qt's order.
    static std::vector<OverlayScreen> qtScreens();
    // A position in Qt's global logical coordinates as global points, through the screen that holds
    // it (the nearest one when none does): with displays of different scales, Qt's coordinates
    // and the points differ in scale from one screen to the next.
    static Point globalAt(const std::vector<OverlayScreen>& screens, QPointF qtGlobal);

    // `translucent` asks for see-through panels (a compositing manager runs).
    OverlayPool(std::shared_ptr<Scheduler> scheduler, ScreenList screens, bool translucent);
    // `translucency` answers, whenever asked, whether see-through panels can be shown now.
    OverlayPool(std::shared_ptr<Scheduler> scheduler, ScreenList screens, std::function<bool()> translucency);
    ~OverlayPool();
    OverlayPool(const OverlayPool&) = delete;
    OverlayPool& operator=(const OverlayPool&) = delete;

    // A panel for every screen.
    void warmUp();
    // Marks the pool in use, drops panels of screens that went, and returns a panel for every
    // screen that has one, in the screens' order.
    std::vector<std::pair<OverlayScreen, OverlayPanel*>> begin();
    // The pool's panel for the screen, made when missing or when its frame differs.
    OverlayPanel* panel(const OverlayScreen& screen);
    // A fresh panel for `screen` in place of `panel`; null when `panel` is not the pool's.
    OverlayPanel* replace(OverlayPanel* panel, const OverlayScreen& screen);
    // Every panel ordered out, its content removed and its key handler cleared; not in use.
    void handBack();
    // Rebuilds the idle pool 0.3 seconds from now, replacing an earlier schedule.
    void scheduleRebuild();
    // Calls scheduleRebuild() when Qt's screens change, the machine wakes or a compositing manager
    // starts or stops.
    void observeSystem();
    // Asks whether panels can be see-through now, once per session: a compositing manager may have
    // started or stopped since the panels were made. When the answer changed and the pool is idle,
    // its panels are dropped, so that begin() makes them anew with the right kind of window.
    // Returns the answer in force.
    bool decideTranslucency();

    bool inUse() const { return inUse_; }
    std::vector<OverlayScreen> screens() const { return screens_(); }
    bool translucent() const { return translucent_; }
    std::vector<OverlayPanel*> panels() const;
    // How many panels the pool has made so far (tests count rebuilds by it).
    int panelsMade() const { return made_; }

    // Whether the window system shows the panel.
    static bool isOnScreen(const OverlayPanel& panel);

private:
    void close(OverlayPanel* panel);
    void discard();

    std::shared_ptr<Scheduler> scheduler_;
    ScreenList screens_;
    std::function<bool()> translucency_;
    bool translucent_ = false;
    std::map<uint32_t, OverlayPanel*> panels_;
    std::shared_ptr<TimerHandle> rebuild_;
    bool inUse_ = false;
    int made_ = 0;
    std::unique_ptr<QObject> observers_;
};

}  // namespace capture::app
