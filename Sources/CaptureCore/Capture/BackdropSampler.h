#pragma once
// A small copy of one display image from which the selection film's backdrop brightness is read:
// at most `maxSide` pixels on its longer side, made once, then 25 samples per query with no
// allocation, cheap enough for every pointer move.

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture {

class BackdropSampler {
public:
    static constexpr int maxSide = 512;
    static constexpr int grid = 5;

    // None for an empty image or a maxSide below 1.
    static std::optional<BackdropSampler> make(const Image& image, int maxSide = BackdropSampler::maxSide);

    // Mean BT.601 luma (0…1) of a 5 × 5 grid of samples over the part of `rect` (source pixels,
    // top-left origin) inside the image; none when they do not overlap.
    std::optional<double> averageLuminance(const Rect& rect) const;

    Size sourceSize() const { return sourceSize_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Red, green, blue, alpha (premultiplied) per pixel, rows top down, packed.
    const std::vector<uint8_t>& pixels() const { return pixels_; }

private:
    BackdropSampler() = default;
    Size sourceSize_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace capture
