#include "CaptureCore/Files/BudgetFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CaptureCore/Files/CaptureFileError.h"

namespace capture::BudgetFit {

namespace {

constexpr int kBand = 16;
constexpr int kEvery = 4;
constexpr double kQualities[] = {0.9, 0.8, 0.7, 0.6, 0.5, 0.4};
// A prediction is trusted only this far below the budget, so a close call costs no second try.
constexpr double kMargin = 0.97;

}  // namespace

Image sample(const Image& image) {
    const int h = image.height(), w = image.width();
    if (h < kBand * kEvery || w < 1) return image;
    const int bands = h / (kBand * kEvery);
    ImageBuffer buffer(w, bands * kBand);
    for (int b = 0; b < bands; ++b)
        for (int r = 0; r < kBand; ++r)
            std::memcpy(buffer.row(b * kBand + r), image.row(b * kBand * kEvery + r), image.bytesPerRow());
    return Image(std::move(buffer), image.colorSpace(), image.scale());
}

ImageExport::FitResult fit(const Image& image, int64_t maxBytes, CaptureImageFormat preferred, double scale,
                           const ImageExport::Encoder& encoder, Stats* stats) {
    if (maxBytes < 1) throw CaptureFileError(CaptureFileError::cannotFit);
    Stats local;
    Stats& count = stats ? *stats : local;
    const ImageExport::Encoder& encode = encoder ? encoder : ImageExport::Encoder(ImageExport::encode);
    if (!preferred.isLossy()) {
        const ImageExport::Encoder counted = [&](const Image& i, CaptureImageFormat f, double q, double s) {
            ++count.attempts;
            return encode(i, f, q, s);
        };
        return ImageExport::fit(image, maxBytes, preferred, scale, counted);
    }
    auto attempt = [&](const Image& i, double q, double s) {
        ++count.attempts;
        return encode(i, preferred, q, s);
    };
    auto result = [&](ImageExport::Encoded&& e, double q, int w, int h, double factor) {
        std::optional<double> quality;
        if (e.format.isLossy()) quality = q;
        return ImageExport::FitResult{std::move(e.data), e.format, quality, w, h, factor};
    };

    ImageExport::Encoded first = attempt(image, kQualities[0], scale);
    if (int64_t(first.data.size()) <= maxBytes) return result(std::move(first), kQualities[0], image.width(), image.height(), 1);

    // How the size falls with the quality, read off the sample.
    const Image probe = sample(image);
    double probeSizes[std::size(kQualities)] = {};
    for (size_t i = 0; i < std::size(kQualities); ++i) {
        ++count.probes;
        probeSizes[i] = double(encode(probe, preferred, kQualities[i], scale).data.size());
    }
    // Predicted full sizes, corrected by every real encode (the sample's proportion holds roughly).
    double correction = double(first.data.size()) / std::max(1.0, probeSizes[0]);
    auto predicted = [&](size_t i) { return probeSizes[i] * correction; };

    double lastSize = 0;
    size_t lowestTried = 0;
    for (size_t i = 1; i < std::size(kQualities); ++i) {
        // The highest quality left that is predicted to fit; the lowest one when none is.
        if (predicted(i) > kMargin * double(maxBytes) && i + 1 < std::size(kQualities)) continue;
        if (predicted(i) > double(maxBytes)) break;
        ImageExport::Encoded e = attempt(image, kQualities[i], scale);
        lowestTried = i;
        if (int64_t(e.data.size()) <= maxBytes) return result(std::move(e), kQualities[i], image.width(), image.height(), 1);
        correction *= double(e.data.size()) / std::max(1.0, predicted(i));
        lastSize = double(e.data.size());
    }
    const size_t lowest = std::size(kQualities) - 1;
    if (lowestTried != lowest) lastSize = predicted(lowest);
    const double q = kQualities[lowest];

    // Shrinking at the lowest quality, sized by the (estimated or measured) size there.
    double factor = 1;
    for (int step = 0; step < 24; ++step) {
        const double ratio =
            std::clamp(std::sqrt(double(maxBytes) / std::max(lastSize, 1.0)) * 0.95, 0.25, 0.9);
        factor *= ratio;
        const int w = int(std::lround(image.width() * factor));
        const int h = int(std::lround(image.height() * factor));
        if (w < 1 || h < 1) break;
        std::optional<Image> small = ImageExport::resized(image, w, h);
        if (!small) break;
        ImageExport::Encoded e = attempt(*small, q, scale * factor);
        if (int64_t(e.data.size()) <= maxBytes) return result(std::move(e), q, w, h, factor);
        lastSize = double(e.data.size());
        if (w == 1 && h == 1) break;
    }
    throw CaptureFileError(CaptureFileError::cannotFit);
}

}  // namespace capture::BudgetFit
