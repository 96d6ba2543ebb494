#pragma once
// The clipboard form of copied annotations, under its own type: one compact UTF-8 JSON array of
// items in drawing order, each in the form a document stores it. It carries no pictures: image
// layers and stamps name their asset, which lives in the running application's asset store.
//
// Reading is outside input: data above the clipboard limits is refused before it is parsed, a list
// with too many items or points before any item is decoded; an element that is no object, has an
// unknown "kind" or a number that is not finite is skipped, and the others are clamped.
// Thread: any.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "CaptureCore/Editor/Annotations/Annotation.h"

namespace capture::AnnotationClipboard {

inline constexpr std::string_view type = "com.brisklet.capture.annotations";

// Nothing when an item holds a number that is not finite.
std::optional<std::vector<uint8_t>> encode(const std::vector<Annotation>& items);

struct Decoded {
    enum class Status {
        annotations,     // a JSON array: `items` holds the elements that read (maybe none)
        notAnnotations,  // not JSON, or JSON that is no array
        refused,         // beyond the limits
    };
    Status status = Status::notAnnotations;
    std::vector<Annotation> items;
};

Decoded decode(const uint8_t* data, size_t size);
inline Decoded decode(const std::vector<uint8_t>& bytes) { return decode(bytes.data(), bytes.size()); }

}  // namespace capture::AnnotationClipboard
