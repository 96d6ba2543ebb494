// Barcode payloads are outside input: classification and the Wi-Fi name must take any bytes,
// and only a Wi-Fi code has a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CaptureCore/Tools/TextRecognitionCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string payload(reinterpret_cast<const char*>(data), size);
    const capture::TextRecognition::Code code(payload);
    if (code.kind != capture::TextRecognition::Code::classify(payload)) std::abort();
    (void)code.title();
    if (code.wifiName() && code.kind != capture::TextRecognition::Code::Kind::wifi) std::abort();
    return 0;
}
