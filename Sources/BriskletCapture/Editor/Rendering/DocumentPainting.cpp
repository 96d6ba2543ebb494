#include "BriskletCapture/Editor/Rendering/DocumentPainting.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

#include "Platform/Qt/QtImage.h"

namespace capture::DocumentPainting {

QColor qColor(const RGBA& c) {
    auto f = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(f(c.r)), float(f(c.g)), float(f(c.b)), float(f(c.a)));
}

double deviceScale(const QPainter& painter) {
    // The combined transform already includes a high-density device's own ratio.
    const QTransform t = painter.combinedTransform();
    return std::max(std::hypot(t.m11(), t.m12()), 0.01);
}

void drawPicture(QPainter& painter, const Image& picture, const Rect& rect) {
    if (picture.isNull()) return;
    // Where the picture's pixels land: a picture drawn one to one onto whole device pixels is
    // copied as it is, which the painter's general path would resample.
    const QTransform toDevice = QTransform::fromScale(rect.width() / picture.width(), -rect.height() / picture.height()) *
                                QTransform::fromTranslate(rect.minX(), rect.maxY()) * painter.combinedTransform();
    const qreal dpr = painter.device()->devicePixelRatioF();
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
    if (toDevice.type() <= QTransform::TxScale && std::fabs(toDevice.m11() - 1) < 1e-9 &&
        std::fabs(toDevice.m22() - 1) < 1e-9 && whole(toDevice.dx()) && whole(toDevice.dy())) {
        painter.save();
        painter.resetTransform();  // logical units: the device's own ratio stays
        QImage q = platform::toQImage(picture);
        q.setDevicePixelRatio(dpr);
        painter.drawImage(QPointF(std::round(toDevice.dx()) / dpr, std::round(toDevice.dy()) / dpr), q);
        painter.restore();
        return;
    }
    painter.save();
    painter.translate(rect.minX(), rect.maxY());
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, rect.width(), rect.height()), platform::toQImage(picture));
    painter.restore();
}

}  // namespace capture::DocumentPainting
