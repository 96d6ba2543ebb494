#include "CaptureCore/Editor/Imaging/Backdrop.h"

namespace capture {

void to_json(Json& j, const Backdrop& b) {
    using coding::encode;
    j = Json::object();
    j["kind"] = encode(b.kind);
    j["gradient"] = b.gradient;
    j["direction"] = encode(b.direction);
    j["color"] = encode(b.color);
    j["blurDarken"] = b.blurDarken;
    j["padding"] = encode(b.padding);
    j["inset"] = encode(b.inset);
    j["borderOpacity"] = encode(b.borderOpacity);
    coding::encodeIfPresent(j, "imageAsset", b.imageAsset);
    j["shadow"] = encode(b.shadow);
    j["cornerRadius"] = encode(b.cornerRadius);
    coding::encodeIfPresent(j, "aspect", b.aspect);
    j["alignX"] = b.alignX;
    j["alignY"] = b.alignY;
}

void from_json(const Json& j, Backdrop& b) {
    using coding::lenient;
    coding::requireObject(j);
    const Backdrop d;
    b.kind = lenient(j, "kind", d.kind);
    b.gradient = lenient(j, "gradient", d.gradient);
    b.direction = lenient(j, "direction", d.direction);
    b.color = lenient(j, "color", d.color);
    b.blurDarken = lenient(j, "blurDarken", d.blurDarken);
    b.padding = lenient(j, "padding", d.padding);
    b.inset = lenient(j, "inset", d.inset);
    b.borderOpacity = lenient(j, "borderOpacity", d.borderOpacity);
    b.imageAsset = lenient(j, "imageAsset", d.imageAsset);
    b.shadow = lenient(j, "shadow", d.shadow);
    b.cornerRadius = lenient(j, "cornerRadius", d.cornerRadius);
    b.aspect = lenient(j, "aspect", d.aspect);
    b.alignX = lenient(j, "alignX", d.alignX);
    b.alignY = lenient(j, "alignY", d.alignY);
}

}  // namespace capture
