#pragma once
// Annotations that arrive from outside the running editor (the clipboard, a sidecar on disk) are
// read under limits before the editor draws, hit-tests or lays out a single item: the bytes, the
// number of items and of points, no number that is not finite, and the sizes that drive drawing
// loops (font size, stroke width, blur strength, extents) held to what the editor can make itself.
// Pure functions; Thread: any.
//
// Usage: if (!AnnotationInput::withinLimits(list, AnnotationInput::clipboard)) refuse;
//        for (auto& a : items) if (!AnnotationInput::sanitize(a)) drop a;

#include <cstddef>
#include <cstdint>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"

namespace capture::AnnotationInput {

struct Limits {
    size_t maxBytes = 0;
    size_t maxItems = 0;
    size_t maxPointsPerItem = 0;
    size_t maxTotalPoints = 0;
};

// A copied selection: far beyond any selection a user makes, small enough to read at once.
inline constexpr Limits clipboard{size_t(4) << 20, 10'000, 100'000, 250'000};
// A sidecar's manifest holds a whole document; the same per-item limit.
inline constexpr Limits sidecar{size_t(32) << 20, 20'000, 100'000, 1'000'000};

// Coordinates beyond a million points from the image are no drawing anyone made.
inline constexpr double kMaxExtent = 1'000'000;
inline constexpr double kMinFontSize = 1;
inline constexpr double kMaxFontSize = 512;
inline constexpr double kMaxWidth = 200;
inline constexpr double kMaxStrength = 200;
inline constexpr double kMaxScale = 16;

// Whether a parsed list of annotation objects stays within the counts (items, points per item,
// points in all), judged before any item is decoded.
bool withinLimits(const Json& list, const Limits& limits);
// The same counts of a document already decoded (by the one-pass reader, under the byte limit).
bool withinLimits(const AnnotationDocument& document, const Limits& limits);

// False when any number of the item is not finite (the item is refused); otherwise clamps the
// loop-driving sizes and the extents in place and answers true.
bool sanitize(Annotation& item);

// The same for a whole document: false when its own numbers are not finite or out of reach (no
// image size, a scale outside 0.25…16); items that fail are dropped, the others clamped.
bool sanitize(AnnotationDocument& document);

}  // namespace capture::AnnotationInput
