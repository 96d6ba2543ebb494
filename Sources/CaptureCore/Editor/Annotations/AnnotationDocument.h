#pragma once
// CaptureCore/Editor/Annotations: the annotation document: items, styles, geometry, clipboard form, undo.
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
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "CaptureCore/Editor/Annotations/Annotation.h"
#include "CaptureCore/Editor/Imaging/Backdrop.h"
#include "CaptureCore/Editor/Imaging/ImageAdjustments.h"
#include "CaptureCore/Editor/Imaging/Watermark.h"
#include "CaptureCore/Shared/Settings/JsonStream.h"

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
    // The first item with this id. A scan of the list: to look many ids up, take ids() once.
    const Annotation* annotation(const Uuid& id) const;
    // The ids of every item, for lookups that would otherwise scan the list once per id.
    std::unordered_set<Uuid> ids() const;
    // One more than the largest counter number (1 without counters), never past the largest integer.
    int64_t nextCounterNumber() const;

    friend bool operator==(const AnnotationDocument& a, const AnnotationDocument& b);

    // Whole-document operations. Only applyCrop() and arrange() change the document.
    enum class Arrange { forward, backward, front, back };
    struct PixelSize {
        int64_t width = 1;
        int64_t height = 1;
        friend bool operator==(const PixelSize&, const PixelSize&) = default;
    };

    // What an export covers: the crop or the image, with `autoExpand` grown over every item that is
    // not clipped; pixel-aligned.
    Rect canvasRect(bool autoExpand) const;
    // Grown outward to the pixel grid (edges at multiples of 1/scale), at least one pixel a side. A
    // thousandth of a pixel of slack keeps rounding errors from adding a whole pixel.
    Rect pixelAligned(const Rect& r) const;
    // The whole flattened picture, backdrop included: the canvas rectangle grown by the backdrop's
    // layout, in document space (exports pixel-align it). Without a backdrop it is the canvas
    // rectangle.
    Rect outerRect(bool autoExpand) const;
    // Rounded half away from zero, at least 1; `r` must be finite.
    PixelSize pixelSize(const Rect& r) const;
    // Sets the crop (pixel-aligned) and marks every item reaching outside it as clipped; nothing, a
    // sliver below one unit, or the whole image clears the crop and every mark.
    void applyCrop(const std::optional<Rect>& r);
    AnnotationDocument rotated(bool clockwise) const;
    AnnotationDocument flipped(bool horizontal) const;
    // Reorders the items whose ids are given; unknown ids are ignored.
    void arrange(const std::unordered_set<Uuid>& ids, Arrange op);
    // The topmost item under `p`.
    const Annotation* hit(Point p, double tolerance) const;
    // Ids of the items whose bounds meet `r`, in drawing order.
    std::vector<Uuid> items(const Rect& r) const;
};

void to_json(Json& j, const AnnotationDocument& document);
void from_json(const Json& j, AnnotationDocument& document);

// The items of a JSON list that decode, in order; anything else gives none.
std::vector<Annotation> decodeAnnotationList(const Json& j);

// The document's JSON text in one pass, without the tree: the same bytes as
// serialize(encode(document)) (EncodingError on a non-finite number), read as
// decode<AnnotationDocument>(parse(text)) reads it (DecodingError). A document is read on every
// open and written on every save, and the tree made both take several times as long.
std::string annotationDocumentJson(const AnnotationDocument& document);
AnnotationDocument annotationDocumentFromJson(std::string_view text);
// The same within a larger text. A value that is no document is taken whole before DecodingError
// is thrown, so the caller may read on; coding::JsonSyntaxError means the text is not JSON, and
// coding::NestedTooDeep that it nests deeper than the tree keeps (read the whole text through the
// tree then).
void writeAnnotationDocument(coding::JsonWriter& w, const AnnotationDocument& document);
AnnotationDocument readAnnotationDocument(coding::JsonReader& r);

}  // namespace capture
