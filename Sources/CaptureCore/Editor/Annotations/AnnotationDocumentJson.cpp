// The document's JSON in one pass. Reading follows the tree readers beside each type key for key
// (a key given twice counts by its last value, as in the tree); writing gives the tree's bytes,
// which is why every object's keys are written in sorted order. The parts that occur once per
// document (backdrop, adjustments, watermark) go through the tree coders themselves.
#include <algorithm>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Shared/Settings/JsonStream.h"

namespace capture {

namespace {

using coding::JsonReader;
using coding::JsonWriter;
using Kind = JsonReader::Kind;

template <class E>
E readEnumOr(JsonReader& r, E fallback) {
    return coding::readRawOr<E>(r, fallback, [](std::string_view raw) { return fromRawValue<E>(raw); });
}

template <class E>
std::optional<E> readOptionalEnum(JsonReader& r) {
    return coding::readRawOr<std::optional<E>>(r, std::nullopt, [](std::string_view raw) {
        return std::optional<std::optional<E>>(fromRawValue<E>(raw));
    });
}

template <class E>
void writeEnum(JsonWriter& w, E value) {
    w.string(rawValue(value));
}

// [a, b, ...]: the first two elements numbers, the rest anything.
std::optional<std::pair<double, double>> readPair(JsonReader& r) {
    if (r.peek() != Kind::array) {
        r.skipValue();
        return std::nullopt;
    }
    r.beginArray();
    double v[2] = {0, 0};
    int index = 0;
    bool ok = true;
    while (r.nextElement()) {
        if (index < 2 && r.peek() == Kind::number)
            v[index] = r.readDouble();
        else {
            ok = ok && index >= 2;
            r.skipValue();
        }
        ++index;
    }
    if (!ok || index < 2) return std::nullopt;
    return std::pair{v[0], v[1]};
}

std::optional<Point> readPoint(JsonReader& r) {
    auto v = readPair(r);
    if (!v) return std::nullopt;
    return Point{v->first, v->second};
}

std::optional<Size> readSize(JsonReader& r) {
    auto v = readPair(r);
    if (!v) return std::nullopt;
    return Size{v->first, v->second};
}

std::optional<Rect> readRect(JsonReader& r) {
    if (r.peek() != Kind::array) {
        r.skipValue();
        return std::nullopt;
    }
    r.beginArray();
    std::optional<Point> origin;
    std::optional<Size> size;
    int index = 0;
    while (r.nextElement()) {
        if (index == 0)
            origin = readPoint(r);
        else if (index == 1)
            size = readSize(r);
        else
            r.skipValue();
        ++index;
    }
    if (!origin || !size) return std::nullopt;
    return Rect(*origin, *size);
}

// A list reads whole or not at all.
std::optional<std::vector<Point>> readPoints(JsonReader& r) {
    if (r.peek() != Kind::array) {
        r.skipValue();
        return std::nullopt;
    }
    r.beginArray();
    std::vector<Point> out;
    bool ok = true;
    while (r.nextElement()) {
        if (!ok) {
            r.skipValue();
            continue;
        }
        auto p = readPoint(r);
        if (p)
            out.push_back(*p);
        else
            ok = false;
    }
    if (!ok) return std::nullopt;
    return out;
}

void writePoint(JsonWriter& w, Point p) {
    w.beginArray();
    w.value(p.x);
    w.value(p.y);
    w.endArray();
}

void writeSize(JsonWriter& w, Size s) {
    w.beginArray();
    w.value(s.width);
    w.value(s.height);
    w.endArray();
}

void writeRect(JsonWriter& w, const Rect& rect) {
    w.beginArray();
    writePoint(w, rect.origin);
    writeSize(w, rect.size);
    w.endArray();
}

// An object with the numbers "r", "g", "b" and "a", or nothing.
std::optional<RGBA> readColor(JsonReader& r) {
    if (r.peek() != Kind::object) {
        r.skipValue();
        return std::nullopt;
    }
    r.beginObject();
    std::optional<double> c[4];
    std::string_view key;
    while (r.nextKey(key)) {
        const int index = key == "r" ? 0 : key == "g" ? 1 : key == "b" ? 2 : key == "a" ? 3 : -1;
        if (index < 0) {
            r.skipValue();
            continue;
        }
        if (r.peek() == Kind::number)
            c[index] = r.readDouble();
        else {
            c[index].reset();
            r.skipValue();
        }
    }
    if (!c[0] || !c[1] || !c[2] || !c[3]) return std::nullopt;
    return RGBA(*c[0], *c[1], *c[2], *c[3]);
}

void writeColor(JsonWriter& w, const RGBA& c) {
    w.beginObject();
    w.key("a");
    w.value(c.a);
    w.key("b");
    w.value(c.b);
    w.key("g");
    w.value(c.g);
    w.key("r");
    w.value(c.r);
    w.endObject();
}

// An object read key by key over the plain style; anything else gives nothing (the kind's own).
std::optional<AnnotationStyle> readStyle(JsonReader& r) {
    if (r.peek() != Kind::object) {
        r.skipValue();
        return std::nullopt;
    }
    r.beginObject();
    const AnnotationStyle d;
    AnnotationStyle s;
    std::string_view key;
    while (r.nextKey(key)) {
        if (key == "color")
            s.color = readColor(r).value_or(d.color);
        else if (key == "fill") {
            auto fill = readColor(r);
            s.fill = fill ? fill : d.fill;
        } else if (key == "width")
            s.width = coding::readDoubleOr(r, d.width);
        else if (key == "dashed")
            s.dashed = coding::readBoolOr(r, d.dashed);
        else if (key == "cornerRadius")
            s.cornerRadius = coding::readDoubleOr(r, d.cornerRadius);
        else if (key == "opacity")
            s.opacity = coding::readDoubleOr(r, d.opacity);
        else if (key == "arrowStyle")
            s.arrowStyle = readEnumOr(r, d.arrowStyle);
        else if (key == "arrowShape")
            s.arrowShape = readEnumOr(r, d.arrowShape);
        else if (key == "doubleHead")
            s.doubleHead = coding::readBoolOr(r, d.doubleHead);
        else if (key == "textStyle")
            s.textStyle = readEnumOr(r, d.textStyle);
        else if (key == "fontSize")
            s.fontSize = coding::readDoubleOr(r, d.fontSize);
        else if (key == "bold")
            s.bold = coding::readBoolOr(r, d.bold);
        else if (key == "fontDesign")
            s.fontDesign = readEnumOr(r, d.fontDesign);
        else if (key == "align")
            s.align = readEnumOr(r, d.align);
        else if (key == "blurStyle")
            s.blurStyle = readEnumOr(r, d.blurStyle);
        else if (key == "strength")
            s.strength = coding::readDoubleOr(r, d.strength);
        else if (key == "spotShape")
            s.spotShape = readEnumOr(r, d.spotShape);
        else if (key == "border")
            s.border = coding::readBoolOr(r, d.border);
        else if (key == "sticker")
            s.sticker = coding::readBoolOr(r, d.sticker);
        else
            r.skipValue();
    }
    return s;
}

void writeStyle(JsonWriter& w, const AnnotationStyle& s) {
    w.beginObject();
    w.key("align");
    writeEnum(w, s.align);
    w.key("arrowShape");
    writeEnum(w, s.arrowShape);
    w.key("arrowStyle");
    writeEnum(w, s.arrowStyle);
    w.key("blurStyle");
    writeEnum(w, s.blurStyle);
    w.key("bold");
    w.boolean(s.bold);
    w.key("border");
    w.boolean(s.border);
    w.key("color");
    writeColor(w, s.color);
    w.key("cornerRadius");
    w.value(s.cornerRadius);
    w.key("dashed");
    w.boolean(s.dashed);
    w.key("doubleHead");
    w.boolean(s.doubleHead);
    if (s.fill) {
        w.key("fill");
        writeColor(w, *s.fill);
    }
    w.key("fontDesign");
    writeEnum(w, s.fontDesign);
    w.key("fontSize");
    w.value(s.fontSize);
    w.key("opacity");
    w.value(s.opacity);
    w.key("spotShape");
    writeEnum(w, s.spotShape);
    w.key("sticker");
    w.boolean(s.sticker);
    w.key("strength");
    w.value(s.strength);
    w.key("textStyle");
    writeEnum(w, s.textStyle);
    w.key("width");
    w.value(s.width);
    w.endObject();
}

// An item, or nothing for one without an object shape or a known "kind".
std::optional<Annotation> readAnnotation(JsonReader& r) {
    if (r.peek() != Kind::object) {
        r.skipValue();
        return std::nullopt;
    }
    r.beginObject();
    std::optional<AnnotationKind> kind;
    std::optional<Uuid> id;
    Rect rect;
    std::vector<Point> points;
    std::optional<Point> control;
    double rotation = 0;
    std::optional<AnnotationStyle> style;
    std::string text;
    int64_t number = 0;
    std::optional<StampKind> stampKind;
    std::optional<std::string> asset;
    bool clipped = false;
    std::string_view key;
    while (r.nextKey(key)) {
        if (key == "kind")
            kind = readOptionalEnum<AnnotationKind>(r);
        else if (key == "id") {
            id.reset();
            if (r.peek() == Kind::string)
                id = Uuid::parse(r.readString());
            else
                r.skipValue();
        } else if (key == "rect")
            rect = readRect(r).value_or(Rect());
        else if (key == "points")
            points = readPoints(r).value_or(std::vector<Point>{});
        else if (key == "control")
            control = readPoint(r);
        else if (key == "rotation")
            rotation = coding::readDoubleOr(r, 0.0);
        else if (key == "style")
            style = readStyle(r);
        else if (key == "text")
            text = coding::readStringOr(r, std::string());
        else if (key == "number")
            number = coding::readInt64Or(r, 0);
        else if (key == "stampKind")
            stampKind = readOptionalEnum<StampKind>(r);
        else if (key == "asset")
            asset = coding::readOptionalString(r);
        else if (key == "clipped")
            clipped = coding::readBoolOr(r, false);
        else
            r.skipValue();
    }
    if (!kind) return std::nullopt;
    return Annotation(id ? *id : Uuid::random(), *kind, rect, std::move(points), control, rotation, style,
                      std::move(text), number, stampKind, std::move(asset), clipped);
}

void writeAnnotation(JsonWriter& w, const Annotation& a) {
    w.beginObject();
    if (a.asset) {
        w.key("asset");
        w.string(*a.asset);
    }
    w.key("clipped");
    w.boolean(a.clipped);
    if (a.control) {
        w.key("control");
        writePoint(w, *a.control);
    }
    w.key("id");
    w.string(a.id.string());
    w.key("kind");
    writeEnum(w, a.kind);
    w.key("number");
    w.integer(a.number);
    w.key("points");
    w.beginArray();
    for (const Point& p : a.points) writePoint(w, p);
    w.endArray();
    w.key("rect");
    writeRect(w, a.rect);
    w.key("rotation");
    w.value(a.rotation);
    if (a.stampKind) {
        w.key("stampKind");
        writeEnum(w, *a.stampKind);
    }
    w.key("style");
    writeStyle(w, a.style);
    w.key("text");
    w.string(a.text);
    w.endObject();
}

// A part read through its tree coder; one that does not decode takes its default.
template <class T>
T readThroughTree(JsonReader& r, const T& fallback) {
    const Json value = coding::parse(r.rawValue());
    try {
        return coding::decode<T>(value);
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

AnnotationDocument readAnnotationDocument(JsonReader& r) {
    if (r.peek() != Kind::object) {
        r.skipValue();
        throw DecodingError("expected an object");
    }
    r.beginObject();
    const AnnotationDocument defaults;
    AnnotationDocument d;
    std::optional<Size> imageSize;
    double scale = 1.0;
    std::string_view key;
    while (r.nextKey(key)) {
        if (key == "imageSize")
            imageSize = readSize(r);
        else if (key == "schema")
            d.schema = coding::readInt64Or(r, defaults.schema);
        else if (key == "scale")
            scale = coding::readDoubleOr(r, 1.0);
        else if (key == "crop")
            d.crop = readRect(r);
        else if (key == "annotations") {
            d.annotations.clear();
            if (r.peek() != Kind::array) {
                r.skipValue();
                continue;
            }
            r.beginArray();
            while (r.nextElement())
                if (auto a = readAnnotation(r)) d.annotations.push_back(std::move(*a));
        } else if (key == "backdrop")
            d.backdrop = readThroughTree(r, defaults.backdrop);
        else if (key == "adjustments")
            d.adjustments = readThroughTree(r, defaults.adjustments);
        else if (key == "watermark")
            d.watermark = readThroughTree(r, defaults.watermark);
        else if (key == "spotlightDim")
            d.spotlightDim = coding::readDoubleOr(r, defaults.spotlightDim);
        else if (key == "backgroundRemoved")
            d.backgroundRemoved = coding::readBoolOr(r, defaults.backgroundRemoved);
        else
            r.skipValue();
    }
    if (!imageSize) throw DecodingError("imageSize: expected [width, height]");
    d.imageSize = *imageSize;
    d.scale = std::max(scale, AnnotationDocument::minimumScale);
    return d;
}

void writeAnnotationDocument(JsonWriter& w, const AnnotationDocument& d) {
    w.beginObject();
    w.key("adjustments");
    w.raw(coding::serialize(coding::encode(d.adjustments)));
    w.key("annotations");
    w.beginArray();
    for (const Annotation& a : d.annotations) writeAnnotation(w, a);
    w.endArray();
    w.key("backdrop");
    w.raw(coding::serialize(coding::encode(d.backdrop)));
    w.key("backgroundRemoved");
    w.boolean(d.backgroundRemoved);
    if (d.crop) {
        w.key("crop");
        writeRect(w, *d.crop);
    }
    w.key("imageSize");
    writeSize(w, d.imageSize);
    w.key("scale");
    w.value(d.scale);
    w.key("schema");
    w.integer(d.schema);
    w.key("spotlightDim");
    w.value(d.spotlightDim);
    w.key("watermark");
    w.raw(coding::serialize(coding::encode(d.watermark)));
    w.endObject();
}

std::string annotationDocumentJson(const AnnotationDocument& document) {
    JsonWriter w;
    w.text().reserve(1024 + document.annotations.size() * 768);
    writeAnnotationDocument(w, document);
    return std::move(w.text());
}

AnnotationDocument annotationDocumentFromJson(std::string_view text) {
    try {
        JsonReader r(text);
        AnnotationDocument d = readAnnotationDocument(r);
        r.finish();
        return d;
    } catch (const coding::NestedTooDeep&) {
        return coding::decode<AnnotationDocument>(coding::parse(text));
    }
}

}  // namespace capture
