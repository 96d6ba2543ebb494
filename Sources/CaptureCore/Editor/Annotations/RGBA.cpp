#include "CaptureCore/Editor/Annotations/RGBA.h"

namespace capture {

void to_json(Json& j, const RGBA& c) {
    j = Json::object();
    j["r"] = coding::encodeDouble(c.r);
    j["g"] = coding::encodeDouble(c.g);
    j["b"] = coding::encodeDouble(c.b);
    j["a"] = coding::encodeDouble(c.a);
}

void from_json(const Json& j, RGBA& c) {
    c = RGBA(coding::require<double>(j, "r"), coding::require<double>(j, "g"),
             coding::require<double>(j, "b"), coding::require<double>(j, "a"));
}

}  // namespace capture

size_t std::hash<capture::RGBA>::operator()(const capture::RGBA& c) const noexcept {
    // +0.0 folds -0.0 into +0.0: equal colours hash alike.
    size_t seed = std::hash<double>{}(c.r + 0.0);
    capture::hashCombine(seed, std::hash<double>{}(c.g + 0.0));
    capture::hashCombine(seed, std::hash<double>{}(c.b + 0.0));
    capture::hashCombine(seed, std::hash<double>{}(c.a + 0.0));
    return seed;
}
