#include "CaptureCore/Files/ImageTrim.h"

namespace capture::ImageTrim {

namespace {
bool isContent(const uint8_t* row, int x, uint8_t threshold) { return row[size_t(x) * 4 + 3] > threshold; }

bool rowHasContent(const Image& image, int y, uint8_t threshold) {
    const uint8_t* row = image.row(y);
    for (int x = 0; x < image.width(); ++x)
        if (isContent(row, x, threshold)) return true;
    return false;
}
}  // namespace

std::optional<Rect> contentBounds(const Image& image, uint8_t threshold) {
    if (image.isNull()) return std::nullopt;
    const int w = image.width(), h = image.height();
    int top = 0;
    while (top < h && !rowHasContent(image, top, threshold)) ++top;
    if (top == h) return std::nullopt;
    int bottom = h - 1;
    while (bottom > top && !rowHasContent(image, bottom, threshold)) --bottom;

    // Each row's search stops at the best edge found so far, so most pixels are read once at most.
    int left = w, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = image.row(y);
        for (int x = 0; x < left; ++x)
            if (isContent(row, x, threshold)) {
                left = x;
                break;
            }
        for (int x = w - 1; x > right; --x)
            if (isContent(row, x, threshold)) {
                right = x;
                break;
            }
    }
    return Rect(left, top, right - left + 1, bottom - top + 1);
}

std::optional<Trimmed> trimmingTransparentEdges(const Image& image, uint8_t threshold) {
    auto bounds = contentBounds(image, threshold);
    if (!bounds) return std::nullopt;
    if (*bounds == Rect(0, 0, image.width(), image.height())) return Trimmed{image, *bounds};
    Image cropped = image.cropped(*bounds);
    if (cropped.isNull()) return std::nullopt;
    return Trimmed{cropped, *bounds};
}

std::optional<Trimmed> trim(const Image& image, const Image& reference, uint8_t threshold) {
    if (image.width() != reference.width() || image.height() != reference.height()) return std::nullopt;
    auto bounds = contentBounds(reference, threshold);
    if (!bounds) return std::nullopt;
    Image cropped = image.cropped(*bounds);
    if (cropped.isNull()) return std::nullopt;
    return Trimmed{cropped, *bounds};
}

}  // namespace capture::ImageTrim
