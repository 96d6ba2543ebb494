#include "CaptureCore/Editor/Imaging/Watermark.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace capture {

bool Watermark::isVisible() const {
    if (!(opacity > 0)) return false;
    // Any code point that is neither white space nor a line break makes the text non-blank.
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return true;  // an invalid byte is still something drawn
        if (!u_isUWhiteSpace(c) && c != 0x85) return true;
    }
    return false;
}

void to_json(Json& j, const Watermark& w) {
    using coding::encode;
    j = Json::object();
    j["text"] = w.text;
    j["layout"] = encode(w.layout);
    j["opacity"] = encode(w.opacity);
    j["size"] = encode(w.size);
    j["rotation"] = encode(w.rotation);
    j["color"] = encode(w.color);
}

void from_json(const Json& j, Watermark& w) {
    using coding::lenient;
    coding::requireObject(j);
    const Watermark d;
    w.text = lenient(j, "text", d.text);
    w.layout = lenient(j, "layout", d.layout);
    w.opacity = lenient(j, "opacity", d.opacity);
    w.size = lenient(j, "size", d.size);
    w.rotation = lenient(j, "rotation", d.rotation);
    w.color = lenient(j, "color", d.color);
}

}  // namespace capture
