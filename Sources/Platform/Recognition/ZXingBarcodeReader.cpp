#define ZX_USE_UTF8 1
#include "Platform/Recognition/ZXingBarcodeReader.h"

#include <ZXing/ReadBarcode.h>

namespace capture::platform {

std::vector<std::string> ZXingBarcodeReader::payloads(const Image& image) {
    if (image.isNull()) return {};
    // Rows of a cropped view are strided; the reader takes the stride as it is.
    const ZXing::ImageView view(image.row(0), image.width(), image.height(), ZXing::ImageFormat::BGRX,
                                static_cast<int>(image.bytesPerRow()), 4);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    if (codes_ == Codes::qrOnly) hints.setFormats(ZXing::BarcodeFormat::QRCode);
    std::vector<std::string> found;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid()) found.push_back(result.text());
    return found;
}

}  // namespace capture::platform
