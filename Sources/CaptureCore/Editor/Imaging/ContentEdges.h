#pragma once
// Analysis of raw pixel buffers for the editor's crop snapping and automatic crops. Buffers are
// rows from the top, no padding: grey and alpha one byte a pixel, colour four (R, G, B, A). Every
// result is in top-left pixel space. Each function makes one pass over the pixels (lines() two) and
// allocates only what its result needs. Pure; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"

namespace capture {

namespace ContentEdges {

struct Lines {
    std::vector<int64_t> columns;  // boundaries between column p−1 and p, ascending
    std::vector<int64_t> rows;
};

// The strongest vertical and horizontal edges (brightness steps above 24), at most `limit` each.
Lines lines(std::span<const uint8_t> gray, int64_t width, int64_t height, int64_t limit);
// The box of what differs from the uniform background the corners vote for; nothing when there is
// no content or it already fills the image.
std::optional<Rect> trim(std::span<const uint8_t> rgba, int64_t width, int64_t height, int64_t tolerance);
// The box of the pixels more opaque than `threshold`.
std::optional<Rect> opaqueBounds(std::span<const uint8_t> alpha, int64_t width, int64_t height, uint8_t threshold);
// A crop around a lifted subject, or nothing when the subject is nearly all or nearly none of it.
std::optional<Rect> subjectCrop(const Rect& subject, int64_t imageWidth, int64_t imageHeight);

}  // namespace ContentEdges

// Conversions between the spaces automatic redaction passes through: normalized detector boxes
// (0…1, origin bottom-left), top-left pixel rectangles and document rectangles (y up, points).
namespace RedactGeometry {

Rect topLeftRect(const Rect& normalized, double imageWidth, double imageHeight);
// 15 % of the width on each side, 45 % of the height above and 10 % below.
Rect expandFace(const Rect& face);
Rect pad(const Rect& r, double margin);
Rect documentRect(const Rect& topLeft, int64_t imageHeight, double scale);

}  // namespace RedactGeometry
}  // namespace capture
