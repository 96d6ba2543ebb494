#pragma once
// CaptureCore/Editor/Imaging: what is done to the picture: backdrops, watermarks, filters, edges.
// The editor's colour and region kernels over premultiplied BGRA images: the colour adjustments and
// their presets, the blurred copy behind a blurred backdrop, the average edge colour and the seven
// effects of blur regions. Pure functions, safe on any thread. Every blur is a three-box Gaussian,
// so its cost does not grow with the radius. The effects follow the named parameters of each
// filter; their pixels are our own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Editor/Annotations/AnnotationStyle.h"
#include "CaptureCore/Editor/Annotations/RGBA.h"
#include "CaptureCore/Editor/Imaging/ImageAdjustments.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::EditorFilters {

// The editor's bitmap limits: no side above 32768 pixels, no more than 160,000,000 in all.
inline constexpr int64_t kMaxBitmapSide = 32768;
inline constexpr int64_t kMaxBitmapPixels = 160'000'000;
bool bitmapAllowed(int64_t width, int64_t height);

struct FilterPreset {
    std::string id;
    std::string title;
    friend bool operator==(const FilterPreset&, const FilterPreset&) = default;
};
// The thirteen presets in the order the side panel shows them, "" ("원본") first.
const std::vector<FilterPreset>& filterPresets();

// The picture with the adjustments applied in their fixed order (preset dissolved by intensity,
// exposure, contrast and saturation, temperature, sharpness); the transparency of the input is
// kept. Neutral adjustments return the input itself. An unknown preset id leaves the picture as it
// is and the other adjustments still apply.
Image adjustedImage(const Image& picture, const ImageAdjustments& adjustments);

// The average of the picture's edge pixels (24 or so samples along each side, alpha above 0.2, the
// stored premultiplied colour) as an opaque colour; nil for a null picture or when no sample counts.
std::optional<RGBA> averageEdgeColor(const Image& picture);

// The picture reduced to at most 360 pixels on its longer side and blurred with sigma 18, edges
// repeated outward; a null image for a null picture.
Image blurredBackdrop(const Image& picture);

// A Gaussian of `sigma` over premultiplied pixels, edges repeated outward.
void gaussianBlur(ImageBuffer& buffer, double sigma);

// The blurred tile of a region. `rect` is in document points, y up, over a document of
// `imageSize`; the tile covers the region expanded to whole pixels and cut to the picture. `budget`
// caps the tile's pixels by a uniform reduction. Null for an empty region, for `blackout` and when
// the tile would exceed the bitmap limits.
Image blurRegion(const Image& picture, Size imageSize, const Rect& rect, BlurStyle style, double strength,
                 std::optional<int64_t> budget = std::nullopt);

// The pixel region of `blurRegion` (top-left origin, whole pixels) and its effect radius in pixels.
struct RegionPixels {
    int x = 0, y = 0, width = 0, height = 0;
    double radius = 2;
};
std::optional<RegionPixels> regionPixels(const Image& picture, Size imageSize, const Rect& rect, double strength);

}  // namespace capture::EditorFilters

namespace capture::EditorFilters {

// Whole-image helpers. The results are sRGB; each keeps the input's point scale.

// The picture as tightly packed RGBA bytes (premultiplied, byte 0 the red of the top-left pixel,
// rows from the top), reduced so its longer side is `maxSide` when that is positive and smaller.
struct RGBABytes {
    std::vector<uint8_t> bytes;
    int width = 0;
    int height = 0;
};
std::optional<RGBABytes> rgba(const Image& picture, int maxSide);
// The alpha byte of each pixel of such bytes, in the same order.
std::vector<uint8_t> alphaChannel(const RGBABytes& pixels);

// The picture reduced so its longer side is `maxSide`; the input itself when it is no larger, on a
// failure, or when the result would exceed the bitmap limits.
Image downscaled(const Image& picture, int maxSide);

// A quarter turn; clockwise the old left column becomes the top row. Null beyond the limits.
Image rotated(const Image& picture, bool clockwise);
// A mirror image, left to right (`horizontal`) or top to bottom. Null beyond the limits.
Image flipped(const Image& picture, bool horizontal);

}  // namespace capture::EditorFilters
