#include "BriskletCapture/Editor/EditorAnnotationDrawing.h"

#include <QPainterPath>
#include <cmath>

#include "BriskletCapture/Editor/EditorRenderer.h"

namespace capture::EditorAnnotationDrawing {

namespace {

QRectF qRect(const Rect& r) {
    const Rect s = r.standardized();
    return QRectF(s.minX(), s.minY(), s.width(), s.height());
}

}  // namespace

void drawAnnotation(QPainter& painter, const Annotation& item, const AnnotationDocument&, const Image&) {
    const AnnotationStyle& style = item.style;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(std::clamp(std::isfinite(style.opacity) ? style.opacity : 1.0, 0.0, 1.0));
    if (item.turn() != 0) {
        const Point c = item.center();
        painter.translate(c.x, c.y);
        painter.rotate(item.turn() * 180 / M_PI);
        painter.translate(-c.x, -c.y);
    }
    QPen pen(EditorRenderer::qColor(style.color), std::max(style.width, 0.0));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    if (style.dashed) pen.setStyle(Qt::DashLine);
    switch (item.kind) {
        case AnnotationKind::rectangle:
        case AnnotationKind::filledRectangle: {
            painter.setPen(pen);
            if (item.kind == AnnotationKind::filledRectangle)
                painter.setBrush(EditorRenderer::qColor(style.fill.value_or(style.color)));
            else if (style.fill)
                painter.setBrush(EditorRenderer::qColor(*style.fill));
            const double r = std::max(style.cornerRadius, 0.0);
            painter.drawRoundedRect(qRect(item.rect), r, r);
            break;
        }
        case AnnotationKind::ellipse:
            painter.setPen(pen);
            if (style.fill) painter.setBrush(EditorRenderer::qColor(*style.fill));
            painter.drawEllipse(qRect(item.rect));
            break;
        case AnnotationKind::line:
        case AnnotationKind::pen:
        case AnnotationKind::highlighter: {
            if (item.points.empty()) break;
            QPainterPath path(QPointF(item.points[0].x, item.points[0].y));
            for (size_t i = 1; i < item.points.size(); ++i) path.lineTo(item.points[i].x, item.points[i].y);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            break;
        }
        default:
            break;  // arrows, text, counters, stamps and image layers: not drawn yet
    }
    painter.restore();
}

void drawWatermark(QPainter&, const Watermark&, const Rect&) {}

}  // namespace capture::EditorAnnotationDrawing
