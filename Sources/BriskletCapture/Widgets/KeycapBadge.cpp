#include "BriskletCapture/Widgets/KeycapBadge.h"

#include <QPainter>
#include <cmath>

#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {
constexpr qreal kPadX = 5;
constexpr qreal kPadY = 1.5;
}  // namespace

KeycapBadge::KeycapBadge(const QString& text, bool darkSurface, QWidget* parent)
    : QWidget(parent), text_(text), darkSurface_(darkSurface) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeycapBadge::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

QFont KeycapBadge::badgeFont() {
    return Theme::systemFont(10, QFont::DemiBold);
}

QSize KeycapBadge::sizeHint() const {
    const QFontMetricsF fm(badgeFont());
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(text_) + 2 * kPadX)),
            static_cast<int>(std::ceil(fm.height() + 2 * kPadY))};
}

void KeycapBadge::paint(QPainter& p, const QRectF& r, const QString& text, bool dark,
                        const QWidget* context) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const GlassShape shape = GlassShape::rounded(r, 4);
    QColor fill = dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : Theme::primary(context);
    if (!dark) fill.setAlphaF(0.08f);
    QColor border = dark ? QColor::fromRgbF(1, 1, 1, 0.18f) : Theme::primary(context);
    if (!dark) border.setAlphaF(0.12f);
    p.fillPath(shape.path(), fill);
    QPainterPath ring = shape.path();
    ring.addPath(shape.path(1));
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, border);
    p.setFont(badgeFont());
    p.setPen(dark ? QColor::fromRgbF(1, 1, 1, 0.82f) : Theme::secondary(context));
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

void KeycapBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), text_, darkSurface_, this);
}

}  // namespace capture::app
