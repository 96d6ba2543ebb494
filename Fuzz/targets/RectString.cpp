// Rectangles and points kept as text in the user's defaults (the last recorded region, the dragged
// places of the recording toolbar and bar) are outside input: any bytes read as finite numbers,
// and what is read writes back as text that reads the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CaptureCore/Shared/Settings/RectString.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Rect rect = RectString::decode(text);
    for (double v : {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height})
        if (!std::isfinite(v)) std::abort();
    if (RectString::decode(RectString::encode(rect)) != rect) std::abort();
    (void)RectString::decodeNonEmpty(text);
    const Point point = RectString::decodePoint(text);
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) std::abort();
    if (RectString::decodePoint(RectString::encodePoint(point)) != point) std::abort();
    return 0;
}
