#include "BriskletCapture/Editor/EditorPanels/ColorSwatch.h"

#include <QPainter>
#include <algorithm>

#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"

namespace capture::app {

using EditorRenderer::qColor;

RGBA rgbaFrom(const QColor& color) {
    const QColor rgb = color.isValid() ? color.toRgb() : QColor();
    if (!rgb.isValid()) return RGBA::black;
    return RGBA(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QPixmap swatchPixmap(const RGBA& color, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(14, 14) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(qColor(color.withAlpha(std::max(color.a, 0.05))));
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.25), 1));
    p.drawEllipse(QRectF(1, 1, 12, 12));
    return pixmap;
}

}  // namespace capture::app
