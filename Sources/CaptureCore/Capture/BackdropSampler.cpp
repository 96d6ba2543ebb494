#include "CaptureCore/Capture/BackdropSampler.h"

#include <algorithm>
#include <cmath>

#include "CaptureCore/Shared/Imaging/ImageResampler.h"

namespace capture {

std::optional<BackdropSampler> BackdropSampler::make(const Image& image, int maxSideIn) {
    if (image.isNull() || image.width() < 1 || image.height() < 1 || maxSideIn < 1) return std::nullopt;
    double factor = std::min(1.0, double(maxSideIn) / std::max(image.width(), image.height()));
    int w = std::max(1, int(std::round(image.width() * factor)));
    int h = std::max(1, int(std::round(image.height() * factor)));
    ImageBuffer small = ImageResampler::resized(image, w, h, ImageResampler::Filter::bilinear);

    BackdropSampler s;
    s.sourceSize_ = image.pixelSize();
    s.width_ = w;
    s.height_ = h;
    s.pixels_.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = small.row(y);
        uint8_t* out = &s.pixels_[size_t(y) * w * 4];
        for (int x = 0; x < w; ++x) {
            out[x * 4 + 0] = in[x * 4 + 2];
            out[x * 4 + 1] = in[x * 4 + 1];
            out[x * 4 + 2] = in[x * 4 + 0];
            out[x * 4 + 3] = in[x * 4 + 3];
        }
    }
    return s;
}

std::optional<double> BackdropSampler::averageLuminance(const Rect& rect) const {
    Rect i = rect.standardized().intersection(Rect(0, 0, sourceSize_.width, sourceSize_.height));
    if (i.isNull() || !(i.width() > 0) || !(i.height() > 0)) return std::nullopt;
    double kx = width_ / sourceSize_.width, ky = height_ / sourceSize_.height;
    double sum = 0;
    for (int r = 0; r < grid; ++r) {
        for (int c = 0; c < grid; ++c) {
            double fx = (i.minX() + i.width() * (c + 0.5) / grid) * kx;
            double fy = (i.minY() + i.height() * (r + 0.5) / grid) * ky;
            int x = std::clamp(int(std::trunc(fx)), 0, width_ - 1);
            int y = std::clamp(int(std::trunc(fy)), 0, height_ - 1);
            const uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
            sum += (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0;
        }
    }
    return sum / (grid * grid);
}

}  // namespace capture
