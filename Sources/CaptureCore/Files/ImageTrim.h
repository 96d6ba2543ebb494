#pragma once
// The rectangle of an image that holds visible pixels, and cropping to it (window captures with
// their transparent shadow margins, user-supplied menu-bar icons). Rectangles are in pixels with
// the origin at the top-left.

#include <optional>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::ImageTrim {

struct Trimmed {
    Image image;
    Rect crop;
};

// The smallest rectangle holding every pixel whose alpha is above `alphaThreshold`; nothing when
// there is none.
std::optional<Rect> contentBounds(const Image& image, uint8_t alphaThreshold);
// The image cropped to its content bounds (the image itself when they cover it all).
std::optional<Trimmed> trimmingTransparentEdges(const Image& image, uint8_t alphaThreshold);
// `image` cropped to the content bounds of `reference`, which must have the same pixel size.
std::optional<Trimmed> trim(const Image& image, const Image& reference, uint8_t alphaThreshold);

}  // namespace capture::ImageTrim
