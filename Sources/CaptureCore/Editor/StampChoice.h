#pragma once
// What the stamp tool puts on the image: a badge text, a symbol name, an emoji, or the asset name
// of a picture of the user's own, with the kind that says which.

#include <string>

#include "CaptureCore/Editor/Annotations/AnnotationStyle.h"

namespace capture {

struct StampChoice {
    StampKind kind = StampKind::badge;
    std::string value;

    friend bool operator==(const StampChoice&, const StampChoice&) = default;
};

}  // namespace capture
