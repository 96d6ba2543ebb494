#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"

#include <algorithm>
#include <limits>

namespace capture {

AnnotationDocument::AnnotationDocument(Size size, double s) : imageSize(size), scale(std::max(s, minimumScale)) {}

AnnotationDocument::AnnotationDocument(int64_t pixelWidth, int64_t pixelHeight, double s)
    : AnnotationDocument(Size{static_cast<double>(pixelWidth) / std::max(s, minimumScale),
                              static_cast<double>(pixelHeight) / std::max(s, minimumScale)},
                         s) {}

const Annotation* AnnotationDocument::annotation(const Uuid& id) const {
    for (const Annotation& a : annotations)
        if (a.id == id) return &a;
    return nullptr;
}

std::unordered_set<Uuid> AnnotationDocument::ids() const {
    std::unordered_set<Uuid> out;
    out.reserve(annotations.size());
    for (const Annotation& a : annotations) out.insert(a.id);
    return out;
}

int64_t AnnotationDocument::nextCounterNumber() const {
    std::optional<int64_t> largest;
    for (const Annotation& a : annotations)
        if (a.kind == AnnotationKind::counter) largest = std::max(largest.value_or(a.number), a.number);
    if (!largest) return 1;
    // Saturates: a stored counter at the largest integer must not wrap the next one negative.
    return *largest == std::numeric_limits<int64_t>::max() ? *largest : *largest + 1;
}

bool operator==(const AnnotationDocument& a, const AnnotationDocument& b) {
    const bool sameCrop = a.crop.has_value() == b.crop.has_value() &&
                          (!a.crop || a.crop->standardized() == b.crop->standardized());
    return a.schema == b.schema && a.imageSize == b.imageSize && a.scale == b.scale && sameCrop &&
           a.annotations == b.annotations && a.backdrop == b.backdrop && a.adjustments == b.adjustments &&
           a.watermark == b.watermark && a.spotlightDim == b.spotlightDim && a.backgroundRemoved == b.backgroundRemoved;
}

void to_json(Json& j, const AnnotationDocument& d) {
    using coding::encode;
    j = Json::object();
    j["schema"] = d.schema;
    j["imageSize"] = encode(d.imageSize);
    j["scale"] = encode(d.scale);
    coding::encodeIfPresent(j, "crop", d.crop);
    j["annotations"] = encode(d.annotations);
    j["backdrop"] = encode(d.backdrop);
    j["adjustments"] = encode(d.adjustments);
    j["watermark"] = encode(d.watermark);
    j["spotlightDim"] = encode(d.spotlightDim);
    j["backgroundRemoved"] = d.backgroundRemoved;
}

std::vector<Annotation> decodeAnnotationList(const Json& j) {
    std::vector<Annotation> out;
    if (!j.is_array()) return out;
    out.reserve(j.size());
    for (const Json& e : j) {
        try {
            out.push_back(coding::decode<Annotation>(e));
        } catch (const std::exception&) {
            // A damaged or foreign item is dropped; the rest of the list still reads.
        }
    }
    return out;
}

void from_json(const Json& j, AnnotationDocument& d) {
    using coding::lenient;
    namespace ac = annotationCoding;
    coding::requireObject(j);
    auto size = j.find("imageSize");
    if (size == j.end()) throw DecodingError("missing key imageSize");
    auto imageSize = ac::size(*size);
    if (!imageSize) throw DecodingError("imageSize: expected [width, height]");

    const AnnotationDocument defaults;
    d.schema = lenient(j, "schema", defaults.schema);
    d.imageSize = *imageSize;
    d.scale = std::max(lenient(j, "scale", 1.0), AnnotationDocument::minimumScale);
    d.crop = ac::lenientKey<Rect>(j, "crop", ac::rect);
    auto items = j.find("annotations");
    d.annotations = items == j.end() ? std::vector<Annotation>{} : decodeAnnotationList(*items);
    d.backdrop = lenient(j, "backdrop", defaults.backdrop);
    d.adjustments = lenient(j, "adjustments", defaults.adjustments);
    d.watermark = lenient(j, "watermark", defaults.watermark);
    d.spotlightDim = lenient(j, "spotlightDim", defaults.spotlightDim);
    d.backgroundRemoved = lenient(j, "backgroundRemoved", defaults.backgroundRemoved);
}

}  // namespace capture
