#include "CaptureCore/Capture/CaptureSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Capture/CaptureScale.h"
#include "CaptureCore/Shared/Imaging/ImageResampler.h"

namespace capture::CaptureSurface {

namespace {

constexpr double kDensityTolerance = 0.01;
constexpr double kMaxSide = 32768;
constexpr double kMaxPixels = 128'000'000;

bool usableForOutput(const ColorSpace& space) {
    switch (space.kind) {
        case ColorSpace::Kind::sRGB:
        case ColorSpace::Kind::displayP3: return true;
        case ColorSpace::Kind::gray: return false;
        case ColorSpace::Kind::icc:
            // The profile header names its data colour space at bytes 16…19.
            return space.iccProfile.size() >= 20 && std::memcmp(&space.iccProfile[16], "RGB ", 4) == 0;
    }
    return false;
}

double roundHalfAway(double v) { return std::round(v); }

// Copies `piece` into `canvas` with its top-left corner at (dx, dy), clipped to the canvas.
void blit(ImageBuffer& canvas, const uint8_t* const* rows, int w, int h, int dx, int dy) {
    int x0 = std::max(0, dx), y0 = std::max(0, dy);
    int x1 = std::min(canvas.width(), dx + w), y1 = std::min(canvas.height(), dy + h);
    if (x1 <= x0 || y1 <= y0) return;
    for (int y = y0; y < y1; ++y)
        std::memcpy(canvas.row(y) + size_t(x0) * 4, rows[y - dy] + size_t(x0 - dx) * 4, size_t(x1 - x0) * 4);
}

void blitImage(ImageBuffer& canvas, const Image& piece, int dx, int dy) {
    std::vector<const uint8_t*> rows(piece.height());
    for (int y = 0; y < piece.height(); ++y) rows[y] = piece.row(y);
    blit(canvas, rows.data(), piece.width(), piece.height(), dx, dy);
}

void blitBuffer(ImageBuffer& canvas, const ImageBuffer& piece, int dx, int dy) {
    std::vector<const uint8_t*> rows(piece.height());
    for (int y = 0; y < piece.height(); ++y) rows[y] = piece.row(y);
    blit(canvas, rows.data(), piece.width(), piece.height(), dx, dy);
}

}  // namespace

std::optional<size_t> primaryIndex(const Rect& region, const std::vector<Rect>& frames) {
    std::optional<size_t> best;
    double bestArea = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        Rect inter = frames[i].intersection(region);
        if (inter.isNull()) continue;
        double area = inter.width() * inter.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

std::optional<ImageBuffer> upscale(const Image& image, Size pixelSize, bool sharpen) {
    int w = int(pixelSize.width), h = int(pixelSize.height);
    if (image.isNull() || w < 1 || h < 1) return std::nullopt;
    ImageBuffer out = ImageResampler::resized(image, w, h, ImageResampler::Filter::bicubic);
    if (sharpen) ImageResampler::unsharpMask(out, 1.0, 0.3);
    return out;
}

CaptureComposition composition(const Rect& regionIn, const std::vector<CaptureSlice>& slices,
                               bool sharpenUpscaled) {
    const Rect region = regionIn.standardized();
    std::vector<size_t> candidates;
    for (size_t i = 0; i < slices.size(); ++i) {
        const CaptureSlice& s = slices[i];
        if (s.bounds.isEmpty() || s.image.width() < 1 || s.image.height() < 1) continue;
        if (!s.bounds.intersects(region)) continue;
        candidates.push_back(i);
    }
    if (region.isEmpty() || candidates.empty()) throw CaptureFileError(CaptureFileError::invalidRegion);

    std::vector<Rect> frames;
    for (size_t i : candidates) frames.push_back(slices[i].bounds.standardized());
    auto primaryPos = primaryIndex(region, frames);
    if (!primaryPos) throw CaptureFileError(CaptureFileError::invalidRegion);
    const size_t primary = candidates[*primaryPos];

    std::vector<double> scales;
    double outputScale = 1;
    for (size_t i : candidates) {
        const CaptureSlice& s = slices[i];
        double sc = CaptureScale::measuredScale(s.image.pixelSize(), s.bounds.standardized().size).value_or(1.0);
        scales.push_back(sc);
        outputScale = std::max(outputScale, sc);
    }

    // The reference display sets the output pixel grid: the one at the output density that holds
    // most of the region, so its pixels land one to one.
    std::vector<Rect> atOutput;
    std::vector<size_t> atOutputPos;
    for (size_t k = 0; k < candidates.size(); ++k)
        if (std::fabs(scales[k] - outputScale) < kDensityTolerance) {
            atOutput.push_back(frames[k]);
            atOutputPos.push_back(k);
        }
    size_t refPos = *primaryPos;
    if (auto best = primaryIndex(region, atOutput)) refPos = atOutputPos[*best];
    const CaptureSlice& ref = slices[candidates[refPos]];
    const Rect refFrame = frames[refPos];
    const double refScale = scales[refPos];
    const double sx = ref.image.width() / refFrame.width() * (outputScale / refScale);
    const double sy = ref.image.height() / refFrame.height() * (outputScale / refScale);

    const Rect canvasRect =
        CaptureScale::alignedOutward((region.minX() - refFrame.minX()) * sx, (refFrame.maxY() - region.maxY()) * sy,
                                     (region.maxX() - refFrame.minX()) * sx, (refFrame.maxY() - region.minY()) * sy);
    const double cx = canvasRect.minX(), cy = canvasRect.minY();
    const double W = canvasRect.width(), H = canvasRect.height();
    if (W < 1 || H < 1 || W > kMaxSide || H > kMaxSide || W * H > kMaxPixels) throw CaptureFileError(CaptureFileError::invalidRegion);

    if (candidates.size() == 1) {
        const CaptureSlice& only = slices[candidates[0]];
        double px = only.image.width() / frames[0].width(), py = only.image.height() / frames[0].height();
        if (std::fabs(px - sx) < kDensityTolerance && std::fabs(py - sy) < kDensityTolerance) {
            auto crop = CaptureScale::pixelCropRect(region, frames[0], only.image.pixelSize());
            if (crop && std::trunc(crop->width()) == W && std::trunc(crop->height()) == H) {
                Image view = only.image.cropped(*crop);
                if (!view.isNull())
                    return CaptureComposition{view.withScale(outputScale), outputScale, primary, 1};
            }
        }
    }

    ColorSpace space = usableForOutput(ref.image.colorSpace()) ? ref.image.colorSpace() : ColorSpace::sRGB();
    ImageBuffer canvas;
    try {
        canvas = ImageBuffer(int(W), int(H));
    } catch (const std::exception&) {
        throw CaptureFileError(CaptureFileError::invalidRegion);
    }

    int drawn = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const CaptureSlice& s = slices[candidates[k]];
        const Rect& bounds = frames[k];
        auto crop = CaptureScale::pixelCropRect(region, bounds, s.image.pixelSize());
        if (!crop) continue;
        Image piece = s.image.cropped(*crop);
        if (piece.isNull()) continue;
        double px = s.image.width() / bounds.width(), py = s.image.height() / bounds.height();

        double topLeftX = bounds.minX() + crop->minX() / px;
        double topLeftY = bounds.maxY() - crop->minY() / py;
        int dx = int(roundHalfAway((topLeftX - refFrame.minX()) * sx - cx));
        int dy = int(roundHalfAway((refFrame.maxY() - topLeftY) * sy - cy));

        if (std::fabs(px - sx) < kDensityTolerance && std::fabs(py - sy) < kDensityTolerance) {
            blitImage(canvas, piece, dx, dy);
        } else {
            Size target{std::max(1.0, roundHalfAway(crop->width() * sx / px)),
                        std::max(1.0, roundHalfAway(crop->height() * sy / py))};
            auto scaled = upscale(piece, target, sharpenUpscaled);
            if (!scaled) {
                scaled = ImageResampler::resized(piece, int(target.width), int(target.height),
                                                 ImageResampler::Filter::bilinear);
            }
            blitBuffer(canvas, *scaled, dx, dy);
        }
        ++drawn;
    }
    if (drawn == 0) throw CaptureFileError(CaptureFileError::encodingFailed);
    return CaptureComposition{Image(std::move(canvas), space, outputScale), outputScale, primary, drawn};
}

Composed compose(const Rect& region, const std::vector<CaptureSlice>& slices) {
    CaptureComposition c = composition(region, slices, true);
    return Composed{std::move(c.image), c.scale};
}

namespace {

using Interval = std::pair<double, double>;

bool overlaps(double a0, double a1, double b0, double b1) { return a0 < b1 && b0 < a1; }

// The intervals merged where they overlap, sorted; an interval any frame reaches into is no gap.
std::vector<Interval> merged(std::vector<Interval> gaps, const std::vector<Interval>& onScreen) {
    std::erase_if(gaps, [&](const Interval& g) {
        return std::any_of(onScreen.begin(), onScreen.end(),
                           [&](const Interval& f) { return overlaps(g.first, g.second, f.first, f.second); });
    });
    std::sort(gaps.begin(), gaps.end());
    std::vector<Interval> out;
    for (const Interval& g : gaps) {
        if (!out.empty() && g.first <= out.back().second)
            out.back().second = std::max(out.back().second, g.second);
        else
            out.push_back(g);
    }
    return out;
}

}  // namespace

ScaleGaps::ScaleGaps(const std::vector<Rect>& frames, const std::vector<Rect>& pixels) {
    constexpr double kTouch = 0.5;  // device pixels
    std::vector<Interval> xs, ys, xOn, yOn;
    const size_t n = std::min(frames.size(), pixels.size());
    for (size_t i = 0; i < n; ++i) {
        const Rect fa = frames[i].standardized();
        xOn.emplace_back(fa.minX(), fa.maxX());
        yOn.emplace_back(fa.minY(), fa.maxY());
        for (size_t j = 0; j < n; ++j) {
            if (i == j) continue;
            const Rect pa = pixels[i].standardized(), pb = pixels[j].standardized();
            const Rect fb = frames[j].standardized();
            // b right of a in pixels, side by side.
            if (std::abs(pa.maxX() - pb.minX()) < kTouch && overlaps(pa.minY(), pa.maxY(), pb.minY(), pb.maxY()) &&
                fa.maxX() < fb.minX())
                xs.emplace_back(fa.maxX(), fb.minX());
            // b below a in pixels (y down), so below it in points too (y up).
            if (std::abs(pa.maxY() - pb.minY()) < kTouch && overlaps(pa.minX(), pa.maxX(), pb.minX(), pb.maxX()) &&
                fb.maxY() < fa.minY())
                ys.emplace_back(fb.maxY(), fa.minY());
        }
    }
    x_ = merged(std::move(xs), xOn);
    y_ = merged(std::move(ys), yOn);
}

double ScaleGaps::closed(const Gaps& gaps, double v) {
    double shift = 0;
    for (const auto& [start, end] : gaps) {
        if (v >= end)
            shift += end - start;
        else if (v > start)
            shift += v - start;
    }
    return v - shift;
}

CaptureComposition composition(const Rect& region, std::vector<CaptureSlice> slices, bool sharpenUpscaled,
                               const ScaleGaps& gaps) {
    if (gaps.empty()) return composition(region, slices, sharpenUpscaled);
    for (CaptureSlice& slice : slices) slice.bounds = gaps.closed(slice.bounds);
    return composition(gaps.closed(region), slices, sharpenUpscaled);
}

Rect ScaleGaps::closed(const Rect& rect) const {
    if (empty() || rect.isNull()) return rect;
    const Rect r = rect.standardized();
    const double x0 = closed(x_, r.minX()), x1 = closed(x_, r.maxX());
    const double y0 = closed(y_, r.minY()), y1 = closed(y_, r.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace capture::CaptureSurface
