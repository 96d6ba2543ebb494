#include "BriskletCapture/Widgets/StyledButtons.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPen>

#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

constexpr int kSymbolSize = 15;
constexpr int kSymbolSpacing = 6;

QColor mix(const QColor& a, const QColor& b, double t) {
    // Premultiplied blend, so that fading from clear does not pass through black.
    const double aa = a.alphaF(), ba = b.alphaF();
    const double alpha = aa + (ba - aa) * t;
    if (alpha <= 0) return QColor::fromRgbF(b.redF(), b.greenF(), b.blueF(), 0);
    auto channel = [&](double ca, double cb) { return ((ca * aa) + ((cb * ba) - (ca * aa)) * t) / alpha; };
    return QColor::fromRgbF(static_cast<float>(channel(a.redF(), b.redF())),
                            static_cast<float>(channel(a.greenF(), b.greenF())),
                            static_cast<float>(channel(a.blueF(), b.blueF())), static_cast<float>(alpha));
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

}  // namespace

StyledButton::StyledButton(const QString& text, const std::string& symbol, QWidget* parent, UiTiming timing)
    : QAbstractButton(parent), timing_(std::move(timing)), symbol_(symbol) {
    setText(text);
    setAttribute(Qt::WA_Hover);
    setFont(Theme::font(Theme::TextStyle::body));
    ticker_ = std::make_unique<FrameTicker>(
        timing_.scheduler, [this] { return hover_.isRunning(now()) || press_.isRunning(now()); },
        [this] { update(); });
    connect(this, &QAbstractButton::pressed, this, [this] { pressChanged(); });
    connect(this, &QAbstractButton::released, this, [this] { pressChanged(); });
}

StyledButton::~StyledButton() = default;

int64_t StyledButton::now() const {
    return timing_.clock->monotonicNanos();
}

void StyledButton::setSymbol(const std::string& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void StyledButton::setPadding(const QMargins& padding) {
    padding_ = padding;
    updateGeometry();
    update();
}

double StyledButton::hoverAmount() const {
    return hover_.value(now());
}
double StyledButton::pressAmount() const {
    return press_.value(now());
}
double StyledButton::currentScale() const {
    return 1.0 - 0.04 * pressAmount();
}

void StyledButton::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    hover_.setTarget(hovered ? 1 : 0, now());
    ticker_->kick(hover_.duration());
    update();
}

void StyledButton::pressChanged() {
    press_.setTarget(isDown() ? 1 : 0, now());
    ticker_->kick(press_.duration());
    update();
}

void StyledButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void StyledButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void StyledButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) setHovered(false);
}

QSize StyledButton::sizeHint() const {
    const QFontMetrics fm(font());
    int w = 0;
    int h = fm.height();
    if (!symbol_.empty()) {
        w += kSymbolSize;
        h = std::max(h, kSymbolSize);
    }
    if (!text().isEmpty()) {
        if (w) w += kSymbolSpacing;
        w += fm.horizontalAdvance(text());
    }
    return {w + padding_.left() + padding_.right(), h + padding_.top() + padding_.bottom()};
}

QPainterPath StyledButton::outline(const QRectF& rect) const {
    return GlassShape::rounded(rect, 6).path();
}

QColor StyledButton::focusRingColor() const {
    return Theme::accent();
}

void StyledButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double scale = currentScale();
    p.translate(r.center());
    p.scale(scale, scale);
    p.translate(-r.center());
    paintBackground(p, r);
    // The ring of a button reached by the keyboard, as the style draws its own focus frames:
    // only once the keyboard has moved the focus in this window.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.save();
        p.setPen(QPen(focusRingColor(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline(r.adjusted(1, 1, -1, -1)));
        p.restore();
    }

    QColor label = labelColor();
    if (!isEnabled()) label.setAlphaF(label.alphaF() * 0.4f);
    const QRectF content = r.marginsRemoved(QMarginsF(padding_));
    const QFontMetricsF fm(font());
    qreal w = 0;
    if (!symbol_.empty()) w += kSymbolSize;
    if (!text().isEmpty()) w += (w > 0 ? kSymbolSpacing : 0) + fm.horizontalAdvance(text());
    qreal x = content.center().x() - w / 2;
    if (!symbol_.empty()) {
        const QPixmap pm = SymbolIcons::pixmap(symbol_, kSymbolSize, label, p.device()->devicePixelRatioF());
        p.drawPixmap(QPointF(x, content.center().y() - kSymbolSize / 2.0), pm);
        x += kSymbolSize + kSymbolSpacing;
    }
    if (!text().isEmpty()) {
        p.setPen(label);
        p.setFont(font());
        p.drawText(QRectF(x, content.top(), content.right() - x + 1, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

LiquidAccentButton::LiquidAccentButton(const QString& text, const std::string& symbol, QWidget* parent,
                                       UiTiming timing)
    : StyledButton(text, symbol, parent, std::move(timing)) {}

void LiquidAccentButton::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void LiquidAccentButton::setUseCapsule(bool capsule) {
    useCapsule_ = capsule;
    update();
}

double LiquidAccentButton::tintOpacity() const {
    return 0.92 + 0.08 * hoverAmount();
}

QColor LiquidAccentButton::labelColor() const {
    return Qt::white;
}

QPainterPath LiquidAccentButton::outline(const QRectF& rect) const {
    // Inside the accent fill, where an accent ring would not show.
    const QRectF inner = rect.adjusted(1.5, 1.5, -1.5, -1.5);
    return (useCapsule_ ? GlassShape::capsule(inner) : GlassShape::rounded(inner, cornerRadius_ - 1.5)).path();
}

QColor LiquidAccentButton::focusRingColor() const {
    return Qt::white;
}

void LiquidAccentButton::paintBackground(QPainter& p, const QRectF& r) {
    LiquidGlass glass;
    glass.interactive = true;
    // A deeper shade of the accent: on the accent itself a white label stays under 4.5 : 1.
    glass.tint = withAlpha(Theme::accent().darker(150), tintOpacity());
    paintLiquidGlass(p, useCapsule_ ? GlassShape::capsule(r) : GlassShape::rounded(r, cornerRadius_), glass,
                     GlassEnvironment::of(this));
}

HoverPillButton::HoverPillButton(const QString& text, const std::string& symbol, QWidget* parent,
                                 UiTiming timing)
    : StyledButton(text, symbol, parent, std::move(timing)) {}

void HoverPillButton::setActive(bool active) {
    active_ = active;
    update();
}

void HoverPillButton::setDarkSurface(bool dark) {
    darkSurface_ = dark;
    update();
}

void HoverPillButton::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

QColor HoverPillButton::labelColor() const {
    if (active_) return darkSurface_ ? QColor(Qt::white) : Theme::accentText(this);
    return darkSurface_ ? QColor::fromRgbF(1, 1, 1, 0.92f) : Theme::primary(this);
}

QColor HoverPillButton::backgroundColor() const {
    if (active_) return withAlpha(Theme::accent(), darkSurface_ ? 0.9 : 0.18);
    const QColor base = darkSurface_ ? QColor(Qt::white) : Theme::primary(this);
    const QColor hovered = withAlpha(base, darkSurface_ ? 0.14 : 0.08);
    const QColor pressed = withAlpha(base, darkSurface_ ? 0.22 : 0.14);
    // Pressed wins over hovered, which wins over clear; the amounts ease between them.
    const QColor resting = mix(withAlpha(base, 0), hovered, hoverAmount());
    return mix(resting, pressed, pressAmount());
}

QPainterPath HoverPillButton::outline(const QRectF& rect) const {
    return GlassShape::rounded(rect, cornerRadius_).path();
}

QColor HoverPillButton::focusRingColor() const {
    return darkSurface_ ? QColor(Qt::white) : Theme::accentText(this);
}

void HoverPillButton::paintBackground(QPainter& p, const QRectF& r) {
    const QColor bg = backgroundColor();
    if (bg.alpha() == 0) return;
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawPath(GlassShape::rounded(r, cornerRadius_).path());
}

}  // namespace capture::app
