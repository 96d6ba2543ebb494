#include "CaptureCore/Editor/Annotations/AnnotationStyle.h"

namespace capture {

AnnotationStyle AnnotationStyle::defaults(AnnotationKind kind) {
    AnnotationStyle s;
    switch (kind) {
        case AnnotationKind::filledRectangle:
            s.fill = RGBA::red;
            s.width = 0;
            s.cornerRadius = 4;
            break;
        case AnnotationKind::arrow:
            s.width = 5;
            break;
        case AnnotationKind::pen:
            s.width = 3;
            break;
        case AnnotationKind::highlighter:
            s.color = RGBA::yellow;
            s.width = 18;
            break;
        case AnnotationKind::text:
            s.fill = RGBA::white;
            s.width = 2;
            break;
        case AnnotationKind::counter:
            s.color = RGBA::accent;
            s.fontSize = 32;
            break;
        case AnnotationKind::blur:
            s.color = RGBA::black;
            break;
        case AnnotationKind::spotlight:
            s.color = RGBA::white;
            s.width = 2;
            break;
        case AnnotationKind::stamp:
            s.color = RGBA::accent;
            break;
        case AnnotationKind::rectangle:
        case AnnotationKind::ellipse:
        case AnnotationKind::line:
        case AnnotationKind::image:
            break;
    }
    return s;
}

void to_json(Json& j, const AnnotationStyle& s) {
    using coding::encode;
    j = Json::object();
    j["color"] = encode(s.color);
    coding::encodeIfPresent(j, "fill", s.fill);
    j["width"] = encode(s.width);
    j["dashed"] = s.dashed;
    j["cornerRadius"] = encode(s.cornerRadius);
    j["opacity"] = encode(s.opacity);
    j["arrowStyle"] = encode(s.arrowStyle);
    j["arrowShape"] = encode(s.arrowShape);
    j["doubleHead"] = s.doubleHead;
    j["textStyle"] = encode(s.textStyle);
    j["fontSize"] = encode(s.fontSize);
    j["bold"] = s.bold;
    j["fontDesign"] = encode(s.fontDesign);
    j["align"] = encode(s.align);
    j["blurStyle"] = encode(s.blurStyle);
    j["strength"] = encode(s.strength);
    j["spotShape"] = encode(s.spotShape);
    j["border"] = s.border;
    j["sticker"] = s.sticker;
}

void from_json(const Json& j, AnnotationStyle& s) {
    using coding::lenient;
    coding::requireObject(j);
    const AnnotationStyle d;
    s.color = lenient(j, "color", d.color);
    s.fill = lenient(j, "fill", d.fill);
    s.width = lenient(j, "width", d.width);
    s.dashed = lenient(j, "dashed", d.dashed);
    s.cornerRadius = lenient(j, "cornerRadius", d.cornerRadius);
    s.opacity = lenient(j, "opacity", d.opacity);
    s.arrowStyle = lenient(j, "arrowStyle", d.arrowStyle);
    s.arrowShape = lenient(j, "arrowShape", d.arrowShape);
    s.doubleHead = lenient(j, "doubleHead", d.doubleHead);
    s.textStyle = lenient(j, "textStyle", d.textStyle);
    s.fontSize = lenient(j, "fontSize", d.fontSize);
    s.bold = lenient(j, "bold", d.bold);
    s.fontDesign = lenient(j, "fontDesign", d.fontDesign);
    s.align = lenient(j, "align", d.align);
    s.blurStyle = lenient(j, "blurStyle", d.blurStyle);
    s.strength = lenient(j, "strength", d.strength);
    s.spotShape = lenient(j, "spotShape", d.spotShape);
    s.border = lenient(j, "border", d.border);
    s.sticker = lenient(j, "sticker", d.sticker);
}

}  // namespace capture
