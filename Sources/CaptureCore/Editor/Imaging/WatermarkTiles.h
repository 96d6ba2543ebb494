#pragma once
// Where the copies of a watermark's text go: its angle, and for the tiled layout the grid of
// baselines in the turned frame centred on the canvas. A watermark is stored and pasted data, so
// its size may be 0 or absurd: the steps are never below one point and the grid never holds more
// than kMaxTiles copies (the steps widen evenly instead), so drawing always ends. Thread: any.

#include <vector>

#include "CaptureCore/Editor/Imaging/Watermark.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::WatermarkTiles {

inline constexpr size_t kMaxTiles = 4096;

// `rotation` in degrees clamped to −45 … 45, in radians; a non-finite rotation is 0.
double angle(double rotationDegrees);

// The font size a watermark is drawn at: its `size`, kept within 1 … 2000 points.
double fontSize(const Watermark& watermark);

struct Grid {
    double stepX = 1;
    double stepY = 1;
    // Baseline starts (x − W / 2, y) of every copy, relative to the canvas centre in the turned frame.
    std::vector<Point> origins;
};

// The tiled copies of a text W wide with ascent A and descent D over `canvas`, in rows from the
// bottom, odd rows shifted by half a step.
Grid tiled(double textWidth, double ascent, double descent, double size, const Rect& canvas);

}  // namespace capture::WatermarkTiles
