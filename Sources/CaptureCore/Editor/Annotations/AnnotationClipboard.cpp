#include "CaptureCore/Editor/Annotations/AnnotationClipboard.h"

#include "CaptureCore/Editor/Annotations/AnnotationInput.h"

namespace capture::AnnotationClipboard {

std::optional<std::vector<uint8_t>> encode(const std::vector<Annotation>& items) {
    try {
        const std::string text = coding::serialize(coding::encode(items));
        return std::vector<uint8_t>(text.begin(), text.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Decoded decode(const uint8_t* data, size_t size) {
    Decoded out;
    if (size > AnnotationInput::clipboard.maxBytes) {
        out.status = Decoded::Status::refused;
        return out;
    }
    Json list;
    try {
        list = coding::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return out;
    }
    if (!list.is_array()) return out;
    if (!AnnotationInput::withinLimits(list, AnnotationInput::clipboard)) {
        out.status = Decoded::Status::refused;
        return out;
    }
    out.status = Decoded::Status::annotations;
    out.items = decodeAnnotationList(list);
    std::erase_if(out.items, [](Annotation& a) { return !AnnotationInput::sanitize(a); });
    return out;
}

}  // namespace capture::AnnotationClipboard
