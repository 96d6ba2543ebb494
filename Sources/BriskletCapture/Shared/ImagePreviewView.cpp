#include "BriskletCapture/Shared/ImagePreviewView.h"

#include <QColorSpace>
#include <QPainter>
#include <algorithm>

#include "BriskletCapture/Shared/Theme.h"

namespace capture::app {

namespace {

QColorSpace qtColorSpace(const ColorSpace& space) {
    switch (space.kind) {
        case ColorSpace::Kind::sRGB:
            return QColorSpace(QColorSpace::SRgb);
        case ColorSpace::Kind::displayP3:
            return QColorSpace(QColorSpace::DisplayP3);
        case ColorSpace::Kind::gray:
            // Grey pixels are stored as equal channels; shown as they are.
            return {};
        case ColorSpace::Kind::icc:
            return QColorSpace::fromIccProfile(
                QByteArray(reinterpret_cast<const char*>(space.iccProfile.data()),
                           static_cast<qsizetype>(space.iccProfile.size())));
    }
    return {};
}

}  // namespace

ImagePreviewView::ImagePreviewView(Image image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
    setMinimumSize(120, 90);
    if (image_.isNull()) return;
    // Wraps the shared pixels without copying; image_ keeps them alive.
    pixels_ = QImage(image_.row(0), image_.width(), image_.height(),
                     static_cast<qsizetype>(image_.bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
    const QColorSpace source = qtColorSpace(image_.colorSpace());
    if (source.isValid() && source != QColorSpace(QColorSpace::SRgb)) {
        pixels_.setColorSpace(source);
        pixels_ = pixels_.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
}

QRectF ImagePreviewView::fitRect(QSizeF imageSize, QRectF bounds) {
    if (imageSize.isEmpty() || bounds.isEmpty()) return {};
    const double scale =
        std::min({1.0, bounds.width() / imageSize.width(), bounds.height() / imageSize.height()});
    QRectF rect(QPointF(0, 0), imageSize * scale);
    rect.moveCenter(bounds.center());
    return rect;
}

void ImagePreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::isDark(this) ? QColor(0x1E, 0x1E, 0x20) : QColor(0xEC, 0xEC, 0xEE));
    if (pixels_.isNull()) return;
    const Size points = image_.pointSize();
    const QRectF target = fitRect(QSizeF(points.width, points.height), QRectF(rect()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, pixels_);
}

}  // namespace capture::app
