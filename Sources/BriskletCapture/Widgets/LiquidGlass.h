#pragma once
// The shared glass surface: a material base and a layered gradient with an inner border, in a
// rounded rectangle or capsule. Painted, never a platform effect: the look is the material-and-
// gradient one in three styles (neutral, tinted, dark). When panels cannot be translucent (no
// compositing manager) the materials are opaque, as with "reduce transparency".
//
// Three ways to use it:
//   paintLiquidGlass(painter, shape, style, environment)  inside any paintEvent
//   LiquidGlassSurface   a child widget with glass behind its children
//   GlassPanel           a floating top-level panel with glass, shadow and rounded shape

#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <optional>

namespace capture::app {

// The parameters of a glass surface. A tint wins over darkTint.
struct LiquidGlass {
    bool interactive = false;  // kept for the caller's intent; the painted look does not change
    std::optional<QColor> tint;
    bool darkTint = false;
};

// A rounded rectangle; a radius of at least half the shorter side makes a capsule.
struct GlassShape {
    QRectF rect;
    qreal radius = 0;

    static GlassShape rounded(const QRectF& rect, qreal radius) { return {rect, radius}; }
    static GlassShape capsule(const QRectF& rect) {
        return {rect, std::min(rect.width(), rect.height()) / 2};
    }
    // The outline moved `inset` inwards (negative: outwards), keeping the corners concentric.
    QPainterPath path(qreal inset = 0) const;
};

// What the look depends on besides its parameters.
struct GlassEnvironment {
    bool dark = false;
    bool reduceTransparency = false;

    // The widget's colour scheme; transparency is reduced when panels cannot be translucent.
    static GlassEnvironment of(const QWidget* widget);
};

// The platform materials, painted as flat colours of their scheme; opaque with reduced transparency.
enum class Material { regular, thin, ultraThin, thick, sidebar, popover, menu, hudWindow };
QColor materialColor(Material material, const GlassEnvironment& environment);

void paintLiquidGlass(QPainter& painter, const GlassShape& shape, const LiquidGlass& style,
                      const GlassEnvironment& environment);

// A plain container whose children sit on glass in its rounded rectangle (or capsule).
class LiquidGlassSurface : public QWidget {
public:
    explicit LiquidGlassSurface(LiquidGlass style = {}, qreal cornerRadius = 14, QWidget* parent = nullptr);
    void setStyle(const LiquidGlass& style);
    void setCornerRadius(qreal radius);  // a negative radius draws a capsule
    const LiquidGlass& style() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LiquidGlass style_;
    qreal radius_;
};

// A floating, non-activating top-level panel (above other windows, on every desktop, out of the
// taskbar, never focused) whose surface is glass in a rounded rectangle. With a compositing
// manager the window is translucent and carries a soft shadow in a margin around the surface;
// without one it is opaque and shaped to the rounded rectangle. Children go inside the surface:
// the contents margins are the shadow margins.
class GlassPanel : public QWidget {
public:
    explicit GlassPanel(LiquidGlass style = {}, qreal cornerRadius = 14, QWidget* parent = nullptr);

    // Places and sizes the window so that its surface covers `surface` (global coordinates).
    void setSurfaceGeometry(const QRect& surface);
    // The surface in global coordinates.
    QRect surfaceGeometry() const;
    // The surface in the widget's own coordinates.
    QRect surfaceRect() const;
    QMargins shadowMargins() const;
    bool isTranslucent() const { return translucent_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShape();
    LiquidGlass style_;
    qreal radius_;
    bool translucent_;
};

}  // namespace capture::app
