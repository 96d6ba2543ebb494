#include "BriskletCapture/Widgets/LiquidGlass.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <algorithm>

#include "BriskletCapture/Widgets/Theme.h"
#include "Platform/X11/PanelWindowHints.h"

namespace capture::app {

namespace {

QColor white(qreal alpha) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}
QColor black(qreal alpha) {
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha));
}
QColor srgb(qreal r, qreal g, qreal b, qreal alpha) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(alpha));
}
QColor withAlpha(QColor c, qreal factor) {
    c.setAlphaF(static_cast<float>(c.alphaF() * factor));
    return c;
}
// "Clear" keeps the colour it fades from, so a white highlight does not pass through grey.
QColor clearOf(QColor c) {
    c.setAlphaF(0);
    return c;
}

// A highlight from the top centre fading out at `endY` of the height (unit coordinates).
QLinearGradient topHighlight(const QRectF& r, const QColor& from, qreal endY) {
    QLinearGradient g(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.top() + r.height() * endY));
    g.setColorAt(0, from);
    g.setColorAt(1, clearOf(from));
    return g;
}

QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QLinearGradient diagonal(const QRectF& r, const QColor& topLeading, const QColor& bottomTrailing) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, topLeading);
    g.setColorAt(1, bottomTrailing);
    return g;
}

// A stroke laid inside the shape's edge.
void innerBorder(QPainter& p, const GlassShape& shape, const QBrush& brush, qreal width) {
    QPainterPath ring = shape.path();
    ring.addPath(shape.path(width));
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, brush);
}

}  // namespace

QPainterPath GlassShape::path(qreal inset) const {
    QPainterPath p;
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    if (r.width() <= 0 || r.height() <= 0) return p;
    const qreal rr = std::clamp(radius - inset, 0.0, std::min(r.width(), r.height()) / 2);
    p.addRoundedRect(r, rr, rr);
    return p;
}

GlassEnvironment GlassEnvironment::of(const QWidget* widget) {
    return {Theme::isDark(widget), !Theme::translucencyAvailable()};
}

QColor materialColor(Material material, const GlassEnvironment& env) {
    struct Look {
        QColor light, dark;
        qreal alpha;
    };
    Look look;
    switch (material) {
        case Material::regular:
            // Nothing blurs what lies behind our windows, so the regular material (under the
            // countdown, the recording bar and the toolbars) lets almost nothing of it through:
            // a text beneath would show through a thinner one and cross the glass's own texts.
            look = {QColor(242, 242, 244), QColor(40, 40, 43), 0.98};
            break;
        case Material::thin:
            look = {QColor(246, 246, 248), QColor(34, 34, 37), 0.62};
            break;
        case Material::ultraThin:
            look = {QColor(250, 250, 252), QColor(28, 28, 31), 0.45};
            break;
        case Material::thick:
            look = {QColor(236, 236, 238), QColor(46, 46, 49), 0.9};
            break;
        case Material::sidebar:
            look = {QColor(232, 232, 236), QColor(38, 38, 42), 0.85};
            break;
        case Material::popover:
            look = {QColor(246, 246, 246), QColor(44, 44, 46), 0.9};
            break;
        case Material::menu:
            look = {QColor(240, 240, 240), QColor(42, 42, 44), 0.9};
            break;
        case Material::hudWindow:
            look = {QColor(30, 30, 32), QColor(30, 30, 32), 0.85};
            break;
    }
    QColor c = env.dark ? look.dark : look.light;
    c.setAlphaF(env.reduceTransparency ? 1.0f : static_cast<float>(look.alpha));
    return c;
}

void paintLiquidGlass(QPainter& p, const GlassShape& shape, const LiquidGlass& style,
                      const GlassEnvironment& env) {
    const QPainterPath outline = shape.path();
    if (outline.isEmpty()) return;
    const QRectF r = shape.rect;
    const bool rt = env.reduceTransparency;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    if (style.tint) {
        const QColor tint = *style.tint;
        p.fillPath(outline, vertical(r, withAlpha(tint, 0.96), withAlpha(tint, 0.84)));
        p.fillPath(outline, topHighlight(r, white(0.24), 0.52));
        innerBorder(p, shape, white(0.28), 0.8);
    } else if (style.darkTint) {
        if (rt) p.fillPath(outline, materialColor(Material::ultraThin, env));
        p.fillPath(outline, vertical(r, srgb(0.08, 0.09, 0.14, rt ? 0.92 : 0.80),
                                     srgb(0.03, 0.04, 0.08, rt ? 0.96 : 0.88)));
        p.fillPath(outline, topHighlight(r, white(0.11), 0.45));
        innerBorder(p, shape, diagonal(r, white(0.24), white(0.08)), 0.85);
    } else {
        p.fillPath(outline, materialColor(Material::regular, env));
        const qreal fill = env.dark ? (rt ? 0.10 : 0.08) : (rt ? 0.76 : 0.62);
        p.fillPath(outline, white(fill));
        p.fillPath(outline, topHighlight(r, white(env.dark ? 0.12 : 0.44), 0.48));
        innerBorder(p, shape,
                    env.dark ? diagonal(r, white(0.22), white(0.08)) : diagonal(r, white(0.85), black(0.10)),
                    0.8);
    }
    p.restore();
}

LiquidGlassSurface::LiquidGlassSurface(LiquidGlass style, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), style_(std::move(style)), radius_(cornerRadius) {}

void LiquidGlassSurface::setStyle(const LiquidGlass& style) {
    style_ = style;
    update();
}

void LiquidGlassSurface::setCornerRadius(qreal radius) {
    radius_ = radius;
    update();
}

void LiquidGlassSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    paintLiquidGlass(p, radius_ < 0 ? GlassShape::capsule(r) : GlassShape::rounded(r, radius_), style_,
                     GlassEnvironment::of(this));
}

namespace {
constexpr int kShadowBlur = 14;
constexpr int kShadowDrop = 4;
}  // namespace

GlassPanel::GlassPanel(LiquidGlass style, qreal cornerRadius, QWidget* parent)
    : QWidget(parent),
      style_(std::move(style)),
      radius_(cornerRadius),
      translucent_(Theme::translucencyAvailable()) {
    // Translucency must be chosen before the native window exists.
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
    platform::markAsFloatingPanel(this);
    setContentsMargins(shadowMargins());
}

QMargins GlassPanel::shadowMargins() const {
    if (!translucent_) return {};
    return {kShadowBlur, kShadowBlur - kShadowDrop, kShadowBlur, kShadowBlur + kShadowDrop};
}

QRect GlassPanel::surfaceRect() const {
    return rect().marginsRemoved(shadowMargins());
}

QRect GlassPanel::surfaceGeometry() const {
    return geometry().marginsRemoved(shadowMargins());
}

void GlassPanel::setSurfaceGeometry(const QRect& surface) {
    const QSize before = size();
    setGeometry(surface.marginsAdded(shadowMargins()));
    // A hidden widget gets its resize event only when shown; the shape must be right before that.
    if (size() != before) updateShape();
}

void GlassPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateShape();
}

void GlassPanel::updateShape() {
    if (translucent_) return;
    // Without a compositor the corners outside the rounded rectangle would show the window's
    // opaque background; the window itself takes the rounded shape instead.
    const GlassShape shape = GlassShape::rounded(QRectF(surfaceRect()), radius_);
    platform::setWindowShape(this, shape.path());
}

void GlassPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();
    const GlassEnvironment env = GlassEnvironment::of(this);
    if (translucent_) {
        // A soft drop shadow: concentric rounded rectangles whose alpha adds up towards the edge.
        p.setPen(Qt::NoPen);
        for (int i = kShadowBlur; i >= 1; --i) {
            const qreal t = 1.0 - static_cast<qreal>(i) / kShadowBlur;
            const GlassShape ring = GlassShape::rounded(surface.translated(0, kShadowDrop), radius_);
            p.fillPath(ring.path(-i), black(0.018 * t * (env.dark ? 2.0 : 1.0)));
        }
    } else {
        // An opaque base under the see-through layers, as the material is without transparency.
        QColor base = materialColor(Material::regular, env);
        if (style_.tint)
            base = style_.tint->toRgb(), base.setAlphaF(1);
        else if (style_.darkTint)
            base = srgb(0.03, 0.04, 0.08, 1);
        p.fillRect(rect(), base);
    }
    paintLiquidGlass(p, GlassShape::rounded(surface, radius_), style_, env);
}

}  // namespace capture::app
