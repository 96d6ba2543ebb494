#include "BriskletCapture/Capture/CountdownHUDView.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "BriskletCapture/Capture/CountdownState.h"
#include "BriskletCapture/Widgets/KeycapBadge.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

constexpr qreal kCornerRadius = 22;

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

// The ease-in-out timing curve of the original animation (0.42, 0) … (0.58, 1).
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

// The 72-point ring with the number inside.
class CountdownRing : public QWidget {
public:
    explicit CountdownRing(CountdownHUDView* view) : QWidget(view), view_(view) {
        setFixedSize(CountdownHUDView::kRing, CountdownHUDView::kRing);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 0, width(), height());
        QPen track(white(0.16), CountdownHUDView::kRingLine, Qt::SolidLine, Qt::FlatCap);
        p.setPen(track);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        const double progress = std::clamp(view_->shownProgress(), 0.0, 1.0);
        if (progress > 0) {
            QPen arc(Theme::accent(), CountdownHUDView::kRingLine, Qt::SolidLine, Qt::RoundCap);
            p.setPen(arc);
            // From twelve o'clock, clockwise.
            p.drawArc(circle, 90 * 16, -int(std::lround(progress * 360 * 16)));
        }
        QFont font = Theme::systemFont(36, QFont::Bold);
        p.setFont(font);
        p.setPen(Qt::white);
        const int remaining = view_->state_ ? view_->state_->remaining() : 0;
        p.drawText(circle, Qt::AlignCenter, QString::number(remaining));
    }

private:
    CountdownHUDView* view_;
};

CountdownHUDView::CountdownHUDView(CountdownState* state, std::function<void()> cancel, QWidget* parent)
    : QWidget(parent), state_(state), cancel_(std::move(cancel)) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    shown_ = state ? state->progress() : 0;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(8);
    column->addStretch();
    ring_ = new CountdownRing(this);
    column->addWidget(ring_, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    row->addStretch();
    auto* cap = new KeycapBadge(QStringLiteral("Esc"), true, this);
    cap->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(cap, 0, Qt::AlignVCenter);
    auto* hint = new QLabel(QStringLiteral("눌러 취소"), this);
    QFont hintFont = Theme::font(Theme::TextStyle::caption);
    hintFont.setWeight(QFont::Medium);
    hint->setFont(hintFont);
    Theme::tint(hint, QPalette::WindowText, [](const QPalette&) { return QColor(white(0.75)); });
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(hint, 0, Qt::AlignVCenter);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kAnimationMs);
    animation_->setEasingCurve(easeInOut());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        ring_->update();
    });
    if (state) connect(state, &CountdownState::remainingChanged, this, [this] { remainingChanged(); });
    setAccessibleName(accessibleText(state ? state->remaining() : 0));
}

QString CountdownHUDView::accessibleText(int remaining) {
    return QString::number(remaining) + QStringLiteral("초 후 캡처, Esc로 취소");
}

void CountdownHUDView::remainingChanged() {
    if (!state_) return;
    setAccessibleName(accessibleText(state_->remaining()));
    animation_->stop();
    animation_->setStartValue(shown_);
    animation_->setEndValue(state_->progress());
    animation_->start();
    // The number changes at once; only the ring moves.
    ring_->update();
}

void CountdownHUDView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void CountdownHUDView::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click && cancel_) {
        // The cancel may delete this panel: run it after the event has been delivered.
        QMetaObject::invokeMethod(
            this, [cancel = cancel_] { cancel(); }, Qt::QueuedConnection);
    }
}

void CountdownHUDView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && cancel_) {
        event->accept();
        QMetaObject::invokeMethod(
            this, [cancel = cancel_] { cancel(); }, Qt::QueuedConnection);
        return;
    }
    QWidget::keyPressEvent(event);
}

GlassPanel* CountdownHUDView::makePanel(CountdownState* state, std::function<void()> cancel) {
    auto* panel = new GlassPanel(LiquidGlass{false, std::nullopt, true}, kCornerRadius);
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setPalette(QPalette(QColor(30, 30, 30)));  // the dark colour scheme
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(panel->shadowMargins());
    layout->setSpacing(0);
    auto* view = new CountdownHUDView(state, std::move(cancel), panel);
    layout->addWidget(view);
    if (state) state->setParent(panel);
    return panel;
}

QRect CountdownHUDView::surfaceRect(const Rect& frame, double primaryBottom) {
    const double left = frame.midX() - kWidth / 2.0;
    const double top = (primaryBottom - frame.midY()) - kHeight / 2.0;
    return QRect(int(std::lround(left)), int(std::lround(top)), kWidth, kHeight);
}

QRect CountdownHUDView::surfaceRect(const Rect& screen) {
    const double left = screen.midX() - kWidth / 2.0;
    const double top = screen.midY() - kHeight / 2.0;
    return QRect(int(std::lround(left)), int(std::lround(top)), kWidth, kHeight);
}

}  // namespace capture::app
