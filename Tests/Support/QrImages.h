#pragma once
// QR codes written by zxing-cpp's own writer, as fixtures that the readers must read back: black
// modules on white, `margin` modules of quiet zone. Header-only; needs no Qt application.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QImage>
#include <algorithm>
#include <string>

namespace capture::test {

inline QImage qrImage(const std::string& payload, int size = 160, int margin = 10) {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(margin);
    // Plain text stays in the writer's own encoding (no character-set marker in the code).
    if (std::any_of(payload.begin(), payload.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix matrix = writer.encode(payload, size, size);
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y)) image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

}  // namespace capture::test
