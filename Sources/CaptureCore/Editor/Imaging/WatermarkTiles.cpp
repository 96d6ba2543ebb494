#include "CaptureCore/Editor/Imaging/WatermarkTiles.h"

#include <algorithm>
#include <cmath>

namespace capture::WatermarkTiles {

namespace {

double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

constexpr double kMaxExtent = 1e7;

// Copies along one side of the square of half-side r at a step.
double along(double r, double step) {
    return std::floor(2 * r / step) + 1;
}

}  // namespace

double angle(double rotationDegrees) {
    const double d = finiteOr(rotationDegrees, 0);
    if (d >= 45) return M_PI / 4;
    if (d <= -45) return -M_PI / 4;
    return d * M_PI / 180;
}

double fontSize(const Watermark& watermark) {
    return std::clamp(finiteOr(watermark.size, 1), 1.0, 2000.0);
}

Grid tiled(double textWidth, double ascent, double descent, double size, const Rect& canvas) {
    // No real text is ten million points long; beyond that the numbers would only overflow.
    const double w = std::clamp(finiteOr(textWidth, 0), 0.0, kMaxExtent);
    const double height = std::clamp(finiteOr(ascent, 0) + finiteOr(descent, 0), 0.0, kMaxExtent);
    const double gap = 2.5 * std::clamp(finiteOr(size, 0), 0.0, kMaxExtent);
    Grid grid;
    grid.stepX = std::max(w + gap, 1.0);
    grid.stepY = std::max(height + gap, 1.0);
    const double cw = finiteOr(canvas.width(), 0), ch = finiteOr(canvas.height(), 0);
    const double half = std::min(std::hypot(cw, ch) / 2, kMaxExtent);
    auto radius = [&] { return half + std::max(grid.stepX, grid.stepY); };
    // Widen the steps until the copies fit the budget: the smaller step first (the larger one sets
    // the reach, so widening it alone would only push the reach out), then both alike, which keeps
    // the pattern's proportions and still covers the whole canvas.
    auto count = [&] { return along(radius(), grid.stepX) * along(radius(), grid.stepY); };
    for (int round = 0; round < 200 && count() > double(kMaxTiles); ++round) {
        const double f = std::max(std::sqrt(count() / double(kMaxTiles)), 1.01);
        if (grid.stepX < grid.stepY)
            grid.stepX = std::min(grid.stepX * f * f, grid.stepY);
        else if (grid.stepY < grid.stepX)
            grid.stepY = std::min(grid.stepY * f * f, grid.stepX);
        else {
            grid.stepX *= f;
            grid.stepY *= f;
        }
    }
    const double r = radius();
    const auto rows = size_t(along(r, grid.stepY));
    const auto columns = size_t(along(r, grid.stepX));
    grid.origins.reserve(std::min(rows * columns, kMaxTiles));
    for (size_t row = 0; row < rows; ++row) {
        const double y = -r + double(row) * grid.stepY;
        const double start = row % 2 == 0 ? -r : grid.stepX / 2 - r;
        for (size_t column = 0; column < columns; ++column) {
            const double x = start + double(column) * grid.stepX;
            if (x > r || grid.origins.size() >= kMaxTiles) break;
            grid.origins.push_back({x - w / 2, y});
        }
    }
    return grid;
}

}  // namespace capture::WatermarkTiles
