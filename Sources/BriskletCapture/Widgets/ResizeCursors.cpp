#include "BriskletCapture/Widgets/ResizeCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace capture::app::ResizeCursors {

QImage diagonalResizeCursorImage(double angleDegrees, qreal scale) {
    const int side = static_cast<int>(std::lround(20 * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(10, 10);
    // The arrow is laid out with y upwards; the image's y runs down, so the turn is mirrored.
    p.rotate(-angleDegrees);

    QPainterPath shaft;
    shaft.moveTo(-5.5, 0);
    shaft.lineTo(5.5, 0);
    QPainterPath heads;
    heads.moveTo(-3, 3);
    heads.lineTo(-6.8, 0);
    heads.lineTo(-3, -3);
    heads.closeSubpath();
    heads.moveTo(3, 3);
    heads.lineTo(6.8, 0);
    heads.lineTo(3, -3);
    heads.closeSubpath();
    heads.setFillRule(Qt::WindingFill);

    auto pen = [](const QColor& c, qreal w) {
        return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    };
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(Qt::white, 3.6));
    p.drawPath(shaft);
    p.setPen(pen(Qt::white, 2.4));
    p.drawPath(heads);
    p.setPen(pen(Qt::black, 1.6));
    p.drawPath(shaft);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(heads);
    return image;
}

namespace {
QCursor makeCursor(double angle) {
    return QCursor(QPixmap::fromImage(diagonalResizeCursorImage(angle)), 10, 10);
}
}  // namespace

const QCursor& resizeNWSE() {
    static const QCursor cursor = makeCursor(-45);
    return cursor;
}

const QCursor& resizeNESW() {
    static const QCursor cursor = makeCursor(45);
    return cursor;
}

}  // namespace capture::app::ResizeCursors
