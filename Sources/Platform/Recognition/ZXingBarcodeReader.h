#pragma once
// The barcode reader of text recognition on Linux: zxing-cpp with every symbology it reads by
// default (QR, Data Matrix, Aztec, PDF417 and the one-dimensional codes), several per image; the
// editor's code lookup asks for QR codes alone.
// Payloads come as UTF-8 text as the code's character set gives it.
//
// Thread: any (no state).
//
//   platform::ZXingBarcodeReader reader;
//   auto codes = TextRecognition::codes(image, reader);

#include "CaptureCore/Tools/TextRecognition.h"

namespace capture::platform {

class ZXingBarcodeReader : public TextRecognition::BarcodeReader {
public:
    enum class Codes { all, qrOnly };
    explicit ZXingBarcodeReader(Codes codes = Codes::all) : codes_(codes) {}
    std::vector<std::string> payloads(const Image& image) override;

private:
    Codes codes_;
};

}  // namespace capture::platform
