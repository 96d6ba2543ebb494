#pragma once
// Drawing part of a picture at any scale and sub-pixel position, for views that redraw a large
// picture at every step of a zoom. Only the pixels wanted are computed, straight from the source:
// a 4K capture shown in a small window costs what the window's pixels cost. Premultiplied BGRA in
// and out, so transparent pixels do not bleed their colour into their neighbours.

#include <cstddef>
#include <cstdint>

namespace capture::ImageSampler {

// Pixel rows `bytesPerRow` apart.
struct Pixels {
    const uint8_t* data = nullptr;
    int width = 0, height = 0;
    size_t bytesPerRow = 0;
};
struct Target {
    uint8_t* data = nullptr;
    int width = 0, height = 0;
    size_t bytesPerRow = 0;
};

// Where the source lands in the target: its top-left corner at (x, y) in target pixels, each
// source pixel `scaleX` × `scaleY` target pixels (both > 0).
struct Placement {
    double x = 0, y = 0;
    double scaleX = 1, scaleY = 1;
};

// Fills every target pixel with the source sampled at that pixel's centre: interpolated between
// the four nearest source pixels when `smooth`, else the source pixel under the centre. Beyond
// the source's edges its edge pixels repeat. Weights are in 1/256 steps and round to nearest, so
// a flat area stays exactly flat and a whole-pixel placement at scale 1 copies the pixels. Large
// targets are split over the helper threads. Nothing is drawn for an empty source or target or a
// scale that is not positive.
void draw(const Pixels& source, const Placement& placement, bool smooth, const Target& target);

}  // namespace capture::ImageSampler
