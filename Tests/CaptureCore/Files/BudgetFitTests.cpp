// The few-encode budget search against real JPEG encodes of a detailed picture, and against a
// made-up encoder whose sample misleads it.
#include <gtest/gtest.h>

#include <random>

#include "CaptureCore/Files/BudgetFit.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"

using namespace capture;

namespace {

// Flat panels with noisy text-like stripes: JPEG sizes fall steadily with the quality.
Image busyPicture(int w, int h) {
    ImageBuffer buffer(w, h);
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool text = (y / 12) % 3 == 0 && (x / 40) % 4 != 3;
            const uint8_t base = uint8_t(200 + (x * 31 / w));
            const uint8_t v = text ? uint8_t(rng() % 256) : base;
            buffer.setPixel(x, y, PixelBGRA{v, uint8_t(v / 2 + 60), uint8_t(255 - v / 3), 255});
        }
    return Image(std::move(buffer));
}

}  // namespace

TEST(BudgetFit, RealEncodesMeetTheBudgetInAtMostThreeWholeImageEncodes) {
    const Image picture = busyPicture(1200, 800);
    const int64_t full = int64_t(ImageExport::data(picture, CaptureImageFormat::jpeg, 0.9, 1).size());
    const struct {
        const char* name;
        double share;  // of the size at 0.9
        bool shrinks;
    } rows[] = {{"fits at once", 1.2, false}, {"a lower quality", 0.7, false}, {"shrunk", 0.15, true}};
    for (const auto& row : rows) {
        BudgetFit::Stats stats;
        const int64_t budget = int64_t(double(full) * row.share);
        const ImageExport::FitResult r =
            BudgetFit::fit(picture, budget, CaptureImageFormat::jpeg, 1, {}, &stats);
        EXPECT_LE(int64_t(r.data.size()), budget) << row.name;
        EXPECT_LE(stats.attempts, 3) << row.name;
        EXPECT_EQ(r.resizeFactor < 1, row.shrinks) << row.name;
        if (row.shrinks) {
            EXPECT_EQ(r.quality, 0.4) << "shrunk images go at the lowest quality";
        }
        if (row.share > 1) {
            EXPECT_EQ(stats.probes, 0) << "no sample needed";
        }
        auto decoded = ImageDecoder::decode(r.data.data(), r.data.size());
        ASSERT_TRUE(decoded) << row.name;
        EXPECT_EQ(decoded->image.width(), r.pixelWidth);
        EXPECT_EQ(decoded->image.height(), r.pixelHeight);
    }
}

TEST(BudgetFit, AMisleadingSampleCostsEncodesButNeverTheBudget) {
    const Image picture = busyPicture(400, 256);
    const int sampleHeight = BudgetFit::sample(picture).height();
    ASSERT_EQ(sampleHeight, 64) << "every fourth band of 16 rows";
    // The whole image shrinks with the quality far less than the sample suggests.
    std::vector<std::pair<int, double>> wholeAttempts;
    const ImageExport::Encoder lying = [&](const Image& img, CaptureImageFormat f, double q, double) {
        size_t size;
        if (img.height() == sampleHeight) {
            size = size_t(10'000 * q * q);  // the sample: steep
        } else {
            wholeAttempts.emplace_back(img.width(), q);
            size = size_t(double(img.width()) * img.height() * (0.05 + 0.02 * q));  // the whole: flat
        }
        return ImageExport::Encoded{std::vector<uint8_t>(size, 0), f};
    };
    const int64_t budget = 4'000;  // 400 × 256 × 0.058 ≈ 5 939 at 0.4: only shrinking fits
    BudgetFit::Stats stats;
    const ImageExport::FitResult r = BudgetFit::fit(picture, budget, CaptureImageFormat::jpeg, 1, lying, &stats);
    EXPECT_LE(int64_t(r.data.size()), budget);
    EXPECT_LT(r.resizeFactor, 1);
    EXPECT_EQ(stats.probes, 6);
    EXPECT_EQ(stats.attempts, int(wholeAttempts.size()));
    for (size_t i = 1; i < wholeAttempts.size(); ++i)
        EXPECT_LE(wholeAttempts[i].second, wholeAttempts[i - 1].second) << "the quality only falls";
}

TEST(BudgetFit, NoBudgetThrowsAtOnceAndLosslessFormatsTakeTheStepwiseSearch) {
    const Image picture = busyPicture(64, 64);
    BudgetFit::Stats stats;
    try {
        BudgetFit::fit(picture, 0, CaptureImageFormat::jpeg, 1, {}, &stats);
        ADD_FAILURE() << "no throw";
    } catch (const CaptureFileError& e) {
        EXPECT_EQ(e.code(), CaptureFileError::cannotFit);
    }
    EXPECT_EQ(stats.attempts + stats.probes, 0);
    const int64_t png = int64_t(ImageExport::data(picture, CaptureImageFormat::png, 0.9, 1).size());
    const ImageExport::FitResult r = BudgetFit::fit(picture, png / 2, CaptureImageFormat::png, 1, {}, &stats);
    EXPECT_LE(int64_t(r.data.size()), png / 2);
    EXPECT_EQ(r.format, CaptureImageFormat::png);
    EXPECT_EQ(stats.probes, 0);
}
