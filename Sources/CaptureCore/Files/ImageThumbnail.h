#pragma once
// Small previews of image files for the cards and the history: upright, at most `maxPixels` on
// the longer side and never enlarged. The decoders do as little as the size allows (a JPEG's DCT
// scaling, a HEIF file's own thumbnail) and the resampler averages the rest, so a 24 MP photograph
// costs a fraction of a full decode. Thread: any.
//
//   if (auto preview = ImageThumbnail::fromFile(path, 480)) show(*preview);

#include <optional>
#include <string>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::ImageThumbnail {

// Nothing for a file that is not a readable image (or for maxPixels below 1).
std::optional<Image> fromFile(const std::string& path, int maxPixels);

// The image shrunk so that its longer side is `maxPixels` (a smaller image is returned as it is),
// the shorter side rounded and at least one pixel.
Image fitted(const Image& image, int maxPixels);

// The size `fitted` gives an image of width × height.
struct PixelSize {
    int width = 0, height = 0;
};
PixelSize fittedSize(int width, int height, int maxPixels);

}  // namespace capture::ImageThumbnail
