#include "CaptureCore/Editor/Imaging/ImageAdjustments.h"

namespace capture {

void to_json(Json& j, const ImageAdjustments& a) {
    using coding::encode;
    j = Json::object();
    j["preset"] = a.preset;
    j["intensity"] = encode(a.intensity);
    j["exposure"] = encode(a.exposure);
    j["contrast"] = encode(a.contrast);
    j["saturation"] = encode(a.saturation);
    j["temperature"] = encode(a.temperature);
    j["sharpness"] = encode(a.sharpness);
}

void from_json(const Json& j, ImageAdjustments& a) {
    using coding::lenient;
    coding::requireObject(j);
    const ImageAdjustments d;
    a.preset = lenient(j, "preset", d.preset);
    a.intensity = lenient(j, "intensity", d.intensity);
    a.exposure = lenient(j, "exposure", d.exposure);
    a.contrast = lenient(j, "contrast", d.contrast);
    a.saturation = lenient(j, "saturation", d.saturation);
    a.temperature = lenient(j, "temperature", d.temperature);
    a.sharpness = lenient(j, "sharpness", d.sharpness);
}

}  // namespace capture
