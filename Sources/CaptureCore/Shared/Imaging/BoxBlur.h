#pragma once
// A Gaussian blur as three box blurs with running sums, so its cost does not grow with the radius.
// Shared by the window backdrop's shadow and the editor's blurs, shadows and backdrops.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace capture::BoxBlur {

// Three box blurs whose widths make their sum a Gaussian of `sigma` as nearly as odd widths allow.
struct Boxes {
    std::array<int, 3> radii{0, 0, 0};
    int extent = 0;  // how far the three together spread a pixel
};

Boxes boxesForSigma(double sigma);

// One box pass over `n` samples of `Lanes` interleaved signals, zero outside. A running sum keeps
// the cost independent of the radius.
template <int Lanes>
void boxPass(const float* in, float* out, int n, int r) {
    if (r == 0) {
        std::copy(in, in + size_t(n) * Lanes, out);
        return;
    }
    const double inv = 1.0 / (2 * r + 1);
    double sums[Lanes] = {};
    for (int j = 0; j <= std::min(r, n - 1); ++j)
        for (int k = 0; k < Lanes; ++k) sums[k] += in[size_t(j) * Lanes + k];
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < Lanes; ++k) out[size_t(i) * Lanes + k] = static_cast<float>(sums[k] * inv);
        const int add = i + r + 1, drop = i - r;
        if (add < n)
            for (int k = 0; k < Lanes; ++k) sums[k] += in[size_t(add) * Lanes + k];
        if (drop >= 0)
            for (int k = 0; k < Lanes; ++k) sums[k] -= in[size_t(drop) * Lanes + k];
    }
}

// Blurs `data` (n samples of Lanes signals) in place; `scratch` is resized to match.
template <int Lanes>
void blur3(std::vector<float>& data, std::vector<float>& scratch, int n, const Boxes& boxes) {
    scratch.resize(data.size());
    for (int r : boxes.radii) {
        boxPass<Lanes>(data.data(), scratch.data(), n, r);
        data.swap(scratch);
    }
}

// Blurs a plane of `width` × `height` samples of `Lanes` interleaved floats in place. With
// `clampEdges` the samples beyond the border repeat the edge (no dark rim); otherwise they are zero.
void blurPlane4(std::vector<float>& plane, int width, int height, double sigma, bool clampEdges);
void blurPlane1(std::vector<float>& plane, int width, int height, double sigma, bool clampEdges);

}  // namespace capture::BoxBlur
