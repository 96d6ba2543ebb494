#include "BriskletCapture/Shell/StatusItemArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace capture::app::StatusItemArt {

namespace {

using Draw = std::function<void(QPainter&, double side)>;

QPen stroke(double side, const QColor& color) {
    QPen pen(color, side / 11.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void brackets(QPainter& p, double s) {
    const double in = s * 0.1, len = s * 0.26, far = s - in;
    QPainterPath path;
    path.moveTo(in, in + len), path.lineTo(in, in), path.lineTo(in + len, in);
    path.moveTo(far - len, in), path.lineTo(far, in), path.lineTo(far, in + len);
    path.moveTo(far, far - len), path.lineTo(far, far), path.lineTo(far - len, far);
    path.moveTo(in + len, far), path.lineTo(in, far), path.lineTo(in, far - len);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void clearCircle(QPainter& p, QPointF centre, double radius) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

const std::map<std::string, Draw, std::less<>>& symbols() {
    static const std::map<std::string, Draw, std::less<>> table = {
        {"viewfinder",
         [](QPainter& p, double s) {
             brackets(p, s);
             p.setBrush(p.pen().color());
             p.drawEllipse(QPointF(s / 2, s / 2), s * 0.05, s * 0.05);
         }},
        {"camera.viewfinder",
         [](QPainter& p, double s) {
             brackets(p, s);
             const QRectF body(s * 0.29, s * 0.39, s * 0.42, s * 0.3);
             p.drawRoundedRect(body, s * 0.05, s * 0.05);
             p.drawLine(QPointF(s * 0.42, s * 0.39), QPointF(s * 0.46, s * 0.33));
             p.drawLine(QPointF(s * 0.46, s * 0.33), QPointF(s * 0.54, s * 0.33));
             p.drawLine(QPointF(s * 0.54, s * 0.33), QPointF(s * 0.58, s * 0.39));
             p.drawEllipse(body.center(), s * 0.075, s * 0.075);
         }},
        {"camera.aperture",
         [](QPainter& p, double s) {
             const QPointF c(s / 2, s / 2);
             const double r = s * 0.42;
             p.drawEllipse(c, r, r);
             for (int k = 0; k < 6; ++k) {
                 const double a = k * M_PI / 3;
                 const QPointF outer(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
                 const double b = a + 2 * M_PI / 3;
                 const QPointF inner(c.x() + r * 0.45 * std::cos(b), c.y() + r * 0.45 * std::sin(b));
                 p.drawLine(outer, inner);
             }
         }},
        {"rectangle.dashed",
         [](QPainter& p, double s) {
             QPen pen = p.pen();
             pen.setDashPattern({2.0, 1.6});
             pen.setCapStyle(Qt::FlatCap);
             p.setPen(pen);
             p.drawRoundedRect(QRectF(s * 0.1, s * 0.2, s * 0.8, s * 0.6), s * 0.08, s * 0.08);
         }},
        {"scissors",
         [](QPainter& p, double s) {
             const double r = s * 0.12;
             p.drawEllipse(QPointF(s * 0.3, s * 0.76), r, r);
             p.drawEllipse(QPointF(s * 0.7, s * 0.76), r, r);
             p.drawLine(QPointF(s * 0.36, s * 0.65), QPointF(s * 0.74, s * 0.1));
             p.drawLine(QPointF(s * 0.64, s * 0.65), QPointF(s * 0.26, s * 0.1));
         }},
        {"record.circle.fill",
         [](QPainter& p, double s) {
             const QPointF c(s / 2, s / 2);
             p.setPen(Qt::NoPen);
             p.setBrush(p.brush().color());
             p.drawEllipse(c, s * 0.45, s * 0.45);
             clearCircle(p, c, s * 0.29);
             p.drawEllipse(c, s * 0.2, s * 0.2);
         }},
        {"pause.circle.fill",
         [](QPainter& p, double s) {
             const QPointF c(s / 2, s / 2);
             p.setPen(Qt::NoPen);
             p.drawEllipse(c, s * 0.45, s * 0.45);
             p.save();
             p.setCompositionMode(QPainter::CompositionMode_Clear);
             p.setBrush(Qt::black);
             p.drawRoundedRect(QRectF(s * 0.34, s * 0.3, s * 0.1, s * 0.4), s * 0.03, s * 0.03);
             p.drawRoundedRect(QRectF(s * 0.56, s * 0.3, s * 0.1, s * 0.4), s * 0.03, s * 0.03);
             p.restore();
         }},
        {"hourglass",
         [](QPainter& p, double s) {
             p.drawLine(QPointF(s * 0.24, s * 0.1), QPointF(s * 0.76, s * 0.1));
             p.drawLine(QPointF(s * 0.24, s * 0.9), QPointF(s * 0.76, s * 0.9));
             QPainterPath glass;
             glass.moveTo(s * 0.3, s * 0.1);
             glass.cubicTo(s * 0.3, s * 0.4, s * 0.5, s * 0.42, s * 0.5, s * 0.5);
             glass.cubicTo(s * 0.5, s * 0.58, s * 0.3, s * 0.6, s * 0.3, s * 0.9);
             glass.moveTo(s * 0.7, s * 0.1);
             glass.cubicTo(s * 0.7, s * 0.4, s * 0.5, s * 0.42, s * 0.5, s * 0.5);
             glass.cubicTo(s * 0.5, s * 0.58, s * 0.7, s * 0.6, s * 0.7, s * 0.9);
             p.setBrush(Qt::NoBrush);
             p.drawPath(glass);
         }},
    };
    return table;
}

// The shape alone, in `color`, on a transparent image of `width` × `height` pixels.
QImage glyph(const StatusIcon& status, const std::optional<MenuBarIcon::Picture>& custom, const QColor& color,
             int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (status.custom && custom) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, width, height), custom->image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
        return image;
    }
    auto it = symbols().find(status.symbol);
    if (it == symbols().end()) it = symbols().find(StatusMenuModel::fallbackSymbol);
    p.setPen(stroke(width, color));
    p.setBrush(color);
    it->second(p, width);
    return image;
}

}  // namespace

bool hasSymbol(std::string_view symbol) {
    return symbols().count(symbol) > 0;
}

QImage render(const StatusIcon& status, const std::optional<MenuBarIcon::Picture>& custom,
              const QColor& foreground, const QColor& halo, double scale) {
    const bool ownImage = status.custom && custom;
    const double pointsWide = ownImage ? custom->points.width : MenuBarIcon::height;
    const double pointsHigh = ownImage ? custom->points.height : MenuBarIcon::height;
    const int width = std::max(1, static_cast<int>(std::lround(pointsWide * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(pointsHigh * scale)));

    if (status.tinted) return glyph(status, custom, systemRed, width, height);

    const QImage shape = glyph(status, custom, foreground, width, height);
    const QImage outline = glyph(status, custom, halo, width, height);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setOpacity(0.55);
    const double d = std::max(1.0, scale * 0.5);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy) p.drawImage(QPointF(dx * d, dy * d), outline);
    p.setOpacity(1);
    p.drawImage(0, 0, shape);
    p.end();
    return image;
}

QIcon icon(const StatusIcon& status, const std::optional<MenuBarIcon::Picture>& custom,
           const QColor& foreground, const QColor& halo) {
    QIcon result;
    for (double scale : {1.0, 2.0, 4.0})
        result.addPixmap(QPixmap::fromImage(render(status, custom, foreground, halo, scale)));
    return result;
}

}  // namespace capture::app::StatusItemArt
