#pragma once
// The countdown's heads-up panel: a ring that shrinks with the seconds left, the number in its
// middle and an "Esc 눌러 취소" hint, on dark glass. The whole panel is one button: a click
// anywhere on it cancels, also while the application is not active.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

#include "CaptureCore/Shared/Geometry.h"

class QVariantAnimation;

namespace capture::app {

class CountdownState;
class GlassPanel;

class CountdownHUDView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 176;
    static constexpr int kHeight = 136;
    static constexpr int kRing = 72;
    static constexpr qreal kRingLine = 4.5;
    static constexpr int kAnimationMs = 350;

    CountdownHUDView(CountdownState* state, std::function<void()> cancel, QWidget* parent = nullptr);

    // A floating, non-activating panel holding a view over `state` (which it takes as a child).
    static GlassPanel* makePanel(CountdownState* state, std::function<void()> cancel);
    // The panel's surface centred on a display frame (global points, y up), in Qt's top-left
    // coordinates, where the primary display's bottom edge lies at `primaryBottom`.
    static QRect surfaceRect(const Rect& displayFrame, double primaryBottom);
    // The same for a display whose rectangle in Qt's coordinates is `screen`.
    static QRect surfaceRect(const Rect& screen);

    // The ring as drawn now (it follows the state over 0.35 s).
    double shownProgress() const { return shown_; }
    // "3초 후 캡처, Esc로 취소".
    static QString accessibleText(int remaining);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class CountdownRing;
    void remainingChanged();

    QPointer<CountdownState> state_;
    std::function<void()> cancel_;
    QWidget* ring_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    double shown_ = 0;
    bool pressed_ = false;
};

}  // namespace capture::app
