#include "CaptureCore/Shared/Imaging/BoxBlur.h"

#include "CaptureCore/Shared/ParallelSplit.h"

namespace capture::BoxBlur {

Boxes boxesForSigma(double sigma) {
    Boxes boxes;
    if (!(sigma > 0)) return boxes;
    const double n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double mIdeal =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const long m = std::lround(mIdeal);
    for (int i = 0; i < 3; ++i) {
        boxes.radii[size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
        boxes.extent += boxes.radii[size_t(i)];
    }
    return boxes;
}

namespace {

// Rows first, then bands of columns (so the column pass reads memory in runs). Each line is padded
// by the blur's extent on both sides with edge copies or zeros.
template <int Lanes>
void blurPlane(std::vector<float>& plane, int width, int height, double sigma, bool clampEdges) {
    if (width <= 0 || height <= 0) return;
    // A blur wider than the plane several times over changes nothing more: keep buffers bounded.
    sigma = std::min(sigma, 4.0 * std::max(width, height) + 64);
    const Boxes boxes = boxesForSigma(sigma);
    const int e = boxes.extent;
    if (e == 0) return;
    const int64_t work = int64_t(width) * height * Lanes;
    const int rowLength = width + 2 * e;
    parallelSplit(height, work, [&](int y0, int y1) {
        std::vector<float> line, scratch;
        for (int y = y0; y < y1; ++y) {
            float* row = plane.data() + size_t(y) * size_t(width) * Lanes;
            line.assign(size_t(rowLength) * Lanes, 0.f);
            std::copy(row, row + size_t(width) * Lanes, line.begin() + size_t(e) * Lanes);
            if (clampEdges)
                for (int i = 0; i < e; ++i)
                    for (int k = 0; k < Lanes; ++k) {
                        line[size_t(i) * Lanes + k] = row[k];
                        line[size_t(e + width + i) * Lanes + k] = row[size_t(width - 1) * Lanes + k];
                    }
            blur3<Lanes>(line, scratch, rowLength, boxes);
            std::copy(line.begin() + size_t(e) * Lanes, line.begin() + size_t(e + width) * Lanes, row);
        }
    });

    constexpr int kBand = 16;
    constexpr int L = kBand * Lanes;
    const int columnLength = height + 2 * e;
    const int bands = (width + kBand - 1) / kBand;
    parallelSplit(bands, work, [&](int b0, int b1) {
        std::vector<float> line, scratch;
        for (int x0 = b0 * kBand; x0 < std::min(width, b1 * kBand); x0 += kBand) {
            const int lanes = std::min(kBand, width - x0);
            line.assign(size_t(columnLength) * L, 0.f);
            auto at = [&](int y) { return plane.data() + (size_t(y) * size_t(width) + size_t(x0)) * Lanes; };
            for (int y = 0; y < height; ++y)
                std::copy(at(y), at(y) + size_t(lanes) * Lanes, &line[size_t(e + y) * L]);
            if (clampEdges)
                for (int i = 0; i < e; ++i) {
                    std::copy(at(0), at(0) + size_t(lanes) * Lanes, &line[size_t(i) * L]);
                    std::copy(at(height - 1), at(height - 1) + size_t(lanes) * Lanes,
                              &line[size_t(e + height + i) * L]);
                }
            blur3<L>(line, scratch, columnLength, boxes);
            for (int y = 0; y < height; ++y)
                std::copy(&line[size_t(e + y) * L], &line[size_t(e + y) * L] + size_t(lanes) * Lanes, at(y));
        }
    });
}

}  // namespace

void blurPlane4(std::vector<float>& plane, int width, int height, double sigma, bool clampEdges) {
    blurPlane<4>(plane, width, height, sigma, clampEdges);
}
void blurPlane1(std::vector<float>& plane, int width, int height, double sigma, bool clampEdges) {
    blurPlane<1>(plane, width, height, sigma, clampEdges);
}

}  // namespace capture::BoxBlur
