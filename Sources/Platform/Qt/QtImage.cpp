#include "Platform/Qt/QtImage.h"

#include <QColorSpace>
#include <cstring>

namespace capture::platform {

QImage toQImage(const Image& image) {
    if (image.isNull()) return QImage();
    // Qt would read padding as alpha (and its drawing takes the byte as it is, even for RGB32):
    // the QImage gets an opaque copy instead.
    if (image.alphaIsPadding()) return toQImage(Image(image.copyPixels(), image.colorSpace(), image.scale()));
    auto* keeper = new Image(image);
    QImage out(keeper->row(0), keeper->width(), keeper->height(), static_cast<qsizetype>(keeper->bytesPerRow()),
               QImage::Format_ARGB32_Premultiplied, [](void* info) { delete static_cast<Image*>(info); }, keeper);
    out.setDevicePixelRatio(image.scale());
    if (image.colorSpace().kind == ColorSpace::Kind::displayP3)
        out.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    return out;
}

Image fromQImage(const QImage& source) {
    if (source.isNull()) return Image();
    QImage converted = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ImageBuffer buffer(converted.width(), converted.height());
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(buffer.row(y), converted.constScanLine(y), buffer.bytesPerRow());
    ColorSpace space = source.colorSpace() == QColorSpace(QColorSpace::DisplayP3) ? ColorSpace::displayP3()
                                                                                  : ColorSpace::sRGB();
    return Image(std::move(buffer), space, source.devicePixelRatio());
}

}  // namespace capture::platform
