// A colour typed or pasted as hex text, and stored picker settings, are outside input: any bytes
// either give a colour that writes back as the same six digits, or nothing; stored settings either
// decode or throw the decoder's error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Tools/ColorFormats.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (std::optional<ColRGB> colour = ColRGB::fromHex(text)) {
        const std::string hex = ColFormats::string(ColFormat::hex, *colour);
        if (ColRGB::fromHex(hex) != colour) std::abort();
        for (ColFormat f : allCases<ColFormat>()) (void)ColFormats::string(f, *colour);
    }
    try {
        const ColPickerSettings settings = coding::parse(text).get<ColPickerSettings>();
        (void)settings.cellsAcross();
    } catch (const std::exception&) {
    }
    return 0;
}
