#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "CaptureCore/Shared/Imaging/ImageSampler.h"

using namespace capture;

namespace {

// Premultiplied BGRA pixels, tightly packed.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    Picture(int w, int h, uint8_t fill = 0) : width(w), height(h), bytes(size_t(w) * h * 4, fill) {}
    uint8_t* at(int x, int y) { return bytes.data() + (size_t(y) * width + x) * 4; }
    const uint8_t* at(int x, int y) const { return bytes.data() + (size_t(y) * width + x) * 4; }
    ImageSampler::Pixels pixels() const { return {bytes.data(), width, height, size_t(width) * 4}; }
    ImageSampler::Target target() { return {bytes.data(), width, height, size_t(width) * 4}; }
};

Picture noise(int w, int h, unsigned seed) {
    Picture p(w, h);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p.at(x, y);
            q[3] = uint8_t(random() % 256);
            for (int c = 0; c < 3; ++c) q[c] = uint8_t(random() % (q[3] + 1));
        }
    return p;
}

// The textbook sampling, in doubles: the target pixel's centre mapped into the source, the two
// nearest source centres either way weighed by distance, edges repeated.
double expected(const Picture& s, const ImageSampler::Placement& at, bool smooth, int x, int y, int c) {
    const double sx = (x + 0.5 - at.x) / at.scaleX, sy = (y + 0.5 - at.y) / at.scaleY;
    auto clampX = [&](double v) { return std::clamp(int(std::floor(v)), 0, s.width - 1); };
    auto clampY = [&](double v) { return std::clamp(int(std::floor(v)), 0, s.height - 1); };
    if (!smooth) return s.at(clampX(sx), clampY(sy))[c];
    const double fx = sx - 0.5, fy = sy - 0.5;
    const double wx = fx - std::floor(fx), wy = fy - std::floor(fy);
    const int x0 = clampX(fx), x1 = clampX(fx + 1), y0 = clampY(fy), y1 = clampY(fy + 1);
    const double top = s.at(x0, y0)[c] * (1 - wx) + s.at(x1, y0)[c] * wx;
    const double bottom = s.at(x0, y1)[c] * (1 - wx) + s.at(x1, y1)[c] * wx;
    return top * (1 - wy) + bottom * wy;
}

}  // namespace

TEST(ImageSampler, WholePixelPlacementAtScaleOneCopiesThePixels) {
    const Picture source = noise(41, 23, 1);
    for (bool smooth : {true, false}) {
        Picture out(30, 17);
        // Target pixel (0, 0) shows source pixel (3, 5).
        ImageSampler::draw(source.pixels(), {-3, -5, 1, 1}, smooth, out.target());
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(out.at(x, y)[c], source.at(x + 3, y + 5)[c])
                        << smooth << " at " << x << "," << y;
    }
}

TEST(ImageSampler, FollowsTheTextbookSamplingAtEveryScaleAndOffset) {
    const Picture source = noise(97, 61, 2);
    struct Case {
        ImageSampler::Placement at;
        int width, height;  // odd widths reach the pixels done one at a time
    };
    const Case cases[] = {
        {{-20.3, -11.7, 0.6, 0.6}, 37, 29},   // a zoomed-out window onto the middle
        {{0.25, 0.5, 0.41, 0.41}, 41, 26},    // the smallest zoom, whole picture inside
        {{-7.5, 3.2, 1.37, 1.37}, 101, 70},   // enlarged, reaching past the right and bottom edges
        {{-150.6, -90.1, 2.9, 2.9}, 63, 45},  // just below the blocks
        {{5.5, 4.5, 1, 1}, 20, 20},           // half a pixel off: every sample between two pixels
        {{-3, -2, 0.5, 2}, 1, 77},            // one column, uneven scales
        {{-200, -100, 3.5, 3.5}, 300, 200},   // the blocks
    };
    for (const Case& k : cases)
        for (bool smooth : {true, false}) {
            Picture out(k.width, k.height);
            ImageSampler::draw(source.pixels(), k.at, smooth, out.target());
            int worst = 0;
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x)
                    for (int c = 0; c < 4; ++c) {
                        const double want = expected(source, k.at, smooth, x, y, c);
                        worst = std::max(worst, int(std::ceil(std::fabs(out.at(x, y)[c] - want) - 1e-9)));
                        ASSERT_LE(out.at(x, y)[c], out.at(x, y)[3]) << "colour above alpha";
                    }
            // Weights in 1/256 steps and a rounding at each of the two passes: two levels at most.
            EXPECT_LE(worst, smooth ? 2 : 0) << "scale " << k.at.scaleX << " at " << k.at.x << "," << k.at.y
                                             << (smooth ? " smooth" : " nearest");
        }
}

TEST(ImageSampler, FlatAreasStayExactlyFlat) {
    Picture flat(50, 40);
    for (int i = 0; i < 50 * 40; ++i) {
        flat.bytes[size_t(i) * 4 + 0] = 20;
        flat.bytes[size_t(i) * 4 + 1] = 90;
        flat.bytes[size_t(i) * 4 + 2] = 130;
        flat.bytes[size_t(i) * 4 + 3] = 200;
    }
    for (double scale : {0.43, 0.6, 1.0, 1.9, 2.99}) {
        Picture out(33, 21);
        ImageSampler::draw(flat.pixels(), {-1.3, -2.7, scale, scale}, true, out.target());
        for (int i = 0; i < 33 * 21; ++i)
            ASSERT_EQ((std::vector<uint8_t>(out.bytes.begin() + i * 4, out.bytes.begin() + i * 4 + 4)),
                      (std::vector<uint8_t>{20, 90, 130, 200}))
                << "scale " << scale << " pixel " << i;
    }
}

// A window-sized target is drawn by several threads in bands: they meet without a seam and each
// band reads the rows it needs.
TEST(ImageSampler, ALargeTargetInBandsMatchesTheSamplingEverywhere) {
    const Picture source = noise(1200, 900, 3);
    Picture out(1000, 700);  // 700,000 pixels: several bands
    const ImageSampler::Placement at{-30.2, -20.9, 0.77, 0.77};
    ImageSampler::draw(source.pixels(), at, true, out.target());
    int worst = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; x += 7)
            for (int c = 0; c < 4; ++c)
                worst = std::max(
                    worst, int(std::fabs(out.at(x, y)[c] - expected(source, at, true, x, y, c)) + 0.999));
    EXPECT_LE(worst, 2);
}

TEST(ImageSampler, NothingIsDrawnForAnEmptySourceTargetOrScale) {
    const Picture source = noise(8, 8, 4);
    Picture out(5, 5, 77);
    ImageSampler::draw(source.pixels(), {0, 0, 0, 1}, true, out.target());
    ImageSampler::draw(source.pixels(), {0, 0, 1, -2}, false, out.target());
    ImageSampler::draw(source.pixels(), {0, 0, std::nan(""), 1}, true, out.target());
    ImageSampler::draw({nullptr, 0, 0, 0}, {0, 0, 1, 1}, true, out.target());
    ImageSampler::draw(source.pixels(), {0, 0, 1, 1}, true, {out.bytes.data(), 0, 5, 20});
    for (uint8_t b : out.bytes) ASSERT_EQ(b, 77);
}
