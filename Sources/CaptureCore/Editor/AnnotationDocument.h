#pragma once
// The editable description of one image: its size and scale, an optional crop, the markup items in
// drawing order (first drawn lowest), the backdrop, adjustments, watermark, the spotlight veil and
// whether the background was removed. It never holds pixels: the base image and image assets live
// beside it and are named by their asset names.
//
// Stored as JSON in edit sidecars and, as lists of items, on the clipboard. Reading is lenient:
// apart from "imageSize", a bad key takes its default and a bad item is dropped. Writing throws
// EncodingError on a non-finite number (callers log it and keep the document in memory).

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Editor/Annotation.h"
#include "CaptureCore/Editor/Backdrop.h"
#include "CaptureCore/Editor/ImageAdjustments.h"
#include "CaptureCore/Editor/Watermark.h"

namespace capture {

struct AnnotationDocument {
    static constexpr int64_t schemaVersion = 1;
    static constexpr double minimumScale = 0.25;

    int64_t schema = schemaVersion;
    Size imageSize;  // pixels divided by scale
    double scale = 1;
    std::optional<Rect> crop;
    std::vector<Annotation> annotations;
    Backdrop backdrop;
    ImageAdjustments adjustments;
    Watermark watermark;
    double spotlightDim = 0.5;  // kept as given; drawing limits it to 0.1...0.9
    bool backgroundRemoved = false;

    AnnotationDocument() = default;
    AnnotationDocument(Size imageSize, double scale);
    AnnotationDocument(int64_t pixelWidth, int64_t pixelHeight, double scale);

    Rect imageRect() const { return {0, 0, imageSize.width, imageSize.height}; }
    // The first item with this id.
    const Annotation* annotation(const Uuid& id) const;
    // One more than the largest counter number (1 without counters), never past the largest integer.
    int64_t nextCounterNumber() const;

    friend bool operator==(const AnnotationDocument& a, const AnnotationDocument& b);
};

void to_json(Json& j, const AnnotationDocument& document);
void from_json(const Json& j, AnnotationDocument& document);

// The items of a JSON list that decode, in order; anything else gives none.
std::vector<Annotation> decodeAnnotationList(const Json& j);

}  // namespace capture
