#include "BriskletCapture/Widgets/ToggleSwitch.h"

#include <QPainter>
#include <QPainterPath>

#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {
constexpr qreal kTrackWidth = 32;
constexpr qreal kTrackHeight = 18;
constexpr int kSpacing = 12;
}  // namespace

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFont(Theme::font(Theme::TextStyle::body));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize ToggleSwitch::sizeHint() const {
    const QFontMetrics fm(font());
    const int textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text()) + kSpacing;
    return {textWidth + static_cast<int>(kTrackWidth) + 2,
            std::max(fm.height(), static_cast<int>(kTrackHeight)) + 4};
}

QSize ToggleSwitch::minimumSizeHint() const {
    return sizeHint();
}

QRectF ToggleSwitch::trackRect() const {
    return {width() - kTrackWidth - 1, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dim = isEnabled() ? 1.0 : 0.4;

    QColor label = Theme::primary(this);
    label.setAlphaF(static_cast<float>(label.alphaF() * dim));
    p.setPen(label);
    p.setFont(font());
    const QRectF track = trackRect();
    p.drawText(QRectF(0, 0, track.left() - kSpacing, height()), Qt::AlignLeft | Qt::AlignVCenter, text());

    QColor fill = isChecked() ? Theme::accent() : Theme::primary(this);
    if (!isChecked()) fill.setAlphaF(Theme::isDark(this) ? 0.25f : 0.15f);
    fill.setAlphaF(static_cast<float>(fill.alphaF() * dim));
    QPainterPath capsule;
    capsule.addRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    p.fillPath(capsule, fill);
    if (hasFocus()) {
        QColor ring = Theme::accent();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 2));
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), kTrackHeight / 2 + 1.5,
                          kTrackHeight / 2 + 1.5);
    }

    const qreal knob = kTrackHeight - 4;
    const QRectF knobRect(isChecked() ? track.right() - 2 - knob : track.left() + 2, track.top() + 2, knob,
                          knob);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knobRect.translated(0, 0.5));
    p.setBrush(QColor::fromRgbF(1, 1, 1, static_cast<float>(isEnabled() ? 1.0 : 0.7)));
    p.drawEllipse(knobRect);
}

}  // namespace capture::app
