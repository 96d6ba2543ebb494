#pragma once
// The dock's windows: the panel that holds the cards, and one host per card around the card's
// face (CardContent.h). The host takes the pointer and reports what the user did to its owner,
// the quick-access controller, which decides what happens: hover, double click (edit), a drag
// outwards (swipe, the card follows the pointer with a tilt), a drag inwards or upwards (the
// file is dragged out to another program, copy only), a drag with Shift or Alt held (the radial
// menu around the press point) and a sideways two-finger scroll (swipe). Thresholds are
// CardGesture's. Shift stands beside Alt because many window managers (openbox, xfwm4, Metacity
// by default) take Alt + drag for moving windows, so the card never sees it there.
//
// Pointer positions are Qt's global coordinates (y down); the gesture rules get y-up
// translations, as their thresholds are written. Thread: main.

#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "CaptureCore/Shared/Concurrency.h"

#include "BriskletCapture/Library/Cards/CardContent.h"
#include "BriskletCapture/Library/Cards/CardModel.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/QuickAccess/CardGesture.h"

class QDrag;
class QAbstractButton;

namespace capture::app {

class QuickAccess;

// One card's place in the panel; its root view is the content.
class CardHost : public QWidget {
    Q_OBJECT
public:
    // Held at the press, either opens the radial menu once the drag passes 6 points.
    static constexpr Qt::KeyboardModifiers kRadialModifiers{Qt::ShiftModifier | Qt::AltModifier};

    CardHost(std::weak_ptr<QuickAccess> owner, Uuid cardID, QWidget* parent);
    void setRootView(QWidget* view);
    QWidget* rootView() const { return root_; }
    const Uuid& cardID() const { return cardID_; }
    // 0…1; drawn by the content through the host's effect.
    void setAlpha(double alpha);
    double alpha() const { return alpha_; }
    // Degrees clockwise on screen about the card's centre: the tilt of a swipe. Read at every paint.
    double rotation = 0;
    // The animation moving or fading the host now, stopped before the next starts.
    QPointer<QVariantAnimation> motion;

    // Runs a file drag; the real one is QDrag::exec (a nested event loop on X11). Tests replace it.
    std::function<Qt::DropAction(QDrag&, Qt::DropActions offered)> runDrag;

    // The press in progress, for tests and the owner.
    bool pressing() const { return pressing_; }
    CardGesture::Outcome outcome() const { return outcome_; }
    bool radialPress() const { return radial_; }
    double velocity() const { return velocity_; }
    bool scrolling() const { return scrolling_; }
    double scrollDX() const { return scrollDX_; }
    // The drag image of the last file drag (120 × 75 points), empty before one.
    const QPixmap& lastDragImage() const { return lastDragImage_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Each returns true when the event is the card's and must not reach the content.
    bool pressed(QMouseEvent* event, QAbstractButton* button);
    bool dragged(QMouseEvent* event);
    bool released(QMouseEvent* event);
    bool doubleClicked();
    void startFileDrag();
    void endPress();
    void follow(double t, double edge);
    void endScroll();
    void watch(QObject* object);
    void cancelContentPress();
    double edge() const;

    std::weak_ptr<QuickAccess> owner_;
    Uuid cardID_;
    QWidget* root_ = nullptr;
    double alpha_ = 1;
    class Effect;
    Effect* effect_ = nullptr;

    bool pressing_ = false;
    QPointF downPoint_;
    QPoint origin_;
    CardGesture::Outcome outcome_ = CardGesture::Outcome::none;
    bool radial_ = false;
    struct Sample {
        double time = 0;
        double x = 0;
    } lastSample_;
    double velocity_ = 0;
    double scrollDX_ = 0, scrollDY_ = 0;
    bool scrolling_ = false;
    bool scrollActive_ = false;
    std::shared_ptr<TimerHandle> scrollIdle_;
    QPointer<QAbstractButton> pressedButton_;
    QPixmap lastDragImage_;
};

// The dock: a frameless window above the others that never takes the focus. Without a
// compositor it is shaped to its visible cards, so the rest of the corner stays visible.
class CardPanel : public QWidget {
    Q_OBJECT
public:
    CardPanel();
    // Shapes the window to the visible hosts (no compositor only).
    void updateShape();
    QWidget* contentView() const { return content_; }
    QPointer<QVariantAnimation> motion;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    std::optional<uint32_t> undrawnColour_;
};

}  // namespace capture::app
