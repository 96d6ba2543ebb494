#include "CaptureCore/Files/ImageThumbnail.h"

#include <algorithm>
#include <cmath>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Shared/Imaging/ImageResampler.h"

namespace capture::ImageThumbnail {

PixelSize fittedSize(int width, int height, int maxPixels) {
    const int longer = std::max(width, height);
    if (maxPixels < 1 || longer <= maxPixels) return {width, height};
    const double f = double(maxPixels) / longer;
    auto side = [&](int s) { return s == longer ? maxPixels : std::max(1, int(std::lround(s * f))); };
    return {side(width), side(height)};
}

Image fitted(const Image& image, int maxPixels) {
    if (image.isNull()) return image;
    const PixelSize size = fittedSize(image.width(), image.height(), maxPixels);
    if (size.width == image.width() && size.height == image.height()) return image;
    // Bilinear after block averaging: every source pixel counts, at a cost that follows the output.
    return Image(ImageResampler::resized(image, size.width, size.height, ImageResampler::Filter::bilinear),
                 image.colorSpace(), image.scale());
}

std::optional<Image> fromFile(const std::string& path, int maxPixels) {
    if (maxPixels < 1) return std::nullopt;
    auto decoded = ImageDecoder::decodeFileForThumbnail(path, maxPixels);
    if (!decoded) return std::nullopt;
    return fitted(decoded->image, maxPixels);
}

}  // namespace capture::ImageThumbnail
