#pragma once
// Colour corrections and a filter preset applied to a document's base image. Nothing is clamped
// here; the renderer limits what it applies.

#include <string>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

struct ImageAdjustments {
    std::string preset;  // a renderer preset id such as "mono"; empty for none
    double intensity = 1;
    double exposure = 0;
    double contrast = 1;
    double saturation = 1;
    double temperature = 0;
    double sharpness = 0;

    // Exactly the defaults: a value with only the intensity changed is not the identity.
    bool isIdentity() const { return *this == ImageAdjustments(); }

    friend bool operator==(const ImageAdjustments&, const ImageAdjustments&) = default;
};

void to_json(Json& j, const ImageAdjustments& adjustments);
void from_json(const Json& j, ImageAdjustments& adjustments);

}  // namespace capture
