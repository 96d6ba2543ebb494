#include "CaptureCore/Files/ImageExport.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/HeifCodec.h"
#include "CaptureCore/Files/Codecs/JpegCodec.h"
#include "CaptureCore/Files/Codecs/PdfWriter.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Files/Codecs/TiffCodec.h"
#include "CaptureCore/Files/WebP/WebPEncoder.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Imaging/ImageResampler.h"

namespace capture::ImageExport {

namespace {

// The system's own lossless WebP writer is reached from here only; any refusal (too large,
// unreadable pixels) takes the PNG fallback of encode().
std::optional<std::vector<uint8_t>> encodeWebP(const Image& image) {
    try {
        return WebPEncoder::encode(image, WebPEncoder::Options());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

double clampedQuality(double q) { return std::isfinite(q) ? std::clamp(q, 0.0, 1.0) : 0.0; }

std::vector<uint8_t> write(const Image& image, CaptureImageFormat format, double quality, double scale) {
    const double resolution = dpi(scale);
    const double q = clampedQuality(quality);
    try {
        switch (format) {
            case CaptureImageFormat::jpeg: return JpegCodec::encode(image, {q, resolution});
            case CaptureImageFormat::heic:
                return HeifCodec::encode(image, {HeifCodec::Compression::hevc, q, resolution});
            case CaptureImageFormat::avif:
                return HeifCodec::encode(image, {HeifCodec::Compression::av1, q, resolution});
            case CaptureImageFormat::tiff: return TiffCodec::encode(image, {resolution});
            default: {
                PngCodec::Options options;
                options.dpi = resolution;
                return PngCodec::encode(image, options);
            }
        }
    } catch (const std::bad_alloc&) {
        throw CaptureFileError(CaptureFileError::encodingFailed);
    }
}

}  // namespace

double dpi(double scale) { return std::isfinite(scale) ? 72.0 * std::max(scale, 1.0) : 72.0; }

Encoded encode(const Image& image, CaptureImageFormat format, double quality, double scale) {
    if (!format.isAvailable()) {
        logEvent("files", std::string(format.rawValue()) + " encoder unavailable, saving png",
                 Diagnostics::Level::warning);
        format = CaptureImageFormat::png;
    } else if (format == CaptureImageFormat::webp) {
        if (auto bytes = encodeWebP(image)) return {std::move(*bytes), CaptureImageFormat::webp};
        logEvent("files",
                 "webp encode failed (" + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
                     "), saving png",
                 Diagnostics::Level::warning);
        format = CaptureImageFormat::png;
    }
    return {write(image, format, quality, scale), format};
}

std::vector<uint8_t> data(const Image& image, CaptureImageFormat format, double quality, double scale) {
    return encode(image, format, quality, scale).data;
}

std::vector<uint8_t> pdfData(const Image& image, double scale) {
    const double s = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    return PdfWriter::onePage(image, image.width() / s, image.height() / s);
}

std::optional<Image> resized(const Image& image, int width, int height) {
    if (width <= 0 || height <= 0 || image.isNull() || !imageDimensionsAllowed(width, height)) return std::nullopt;
    try {
        return ImageResampler::resize(image, width, height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

FitResult fit(const Image& image, int64_t maxBytes, CaptureImageFormat preferred, double scale,
              const Encoder& encoder) {
    if (maxBytes < 1) throw CaptureFileError(CaptureFileError::cannotFit);
    const Encoder& attempt = encoder ? encoder : Encoder(encode);
    const std::vector<double> steps =
        preferred.isLossy() ? std::vector<double>{0.9, 0.8, 0.7, 0.6, 0.5, 0.4} : std::vector<double>{0.9};
    auto result = [&](Encoded&& e, double q, int w, int h, double factor) {
        std::optional<double> quality;
        if (e.format.isLossy()) quality = q;
        return FitResult{std::move(e.data), e.format, quality, w, h, factor};
    };

    size_t lastSize = 0;
    for (double q : steps) {
        Encoded e = attempt(image, preferred, q, scale);
        if (int64_t(e.data.size()) <= maxBytes) return result(std::move(e), q, image.width(), image.height(), 1);
        lastSize = e.data.size();
    }
    const double q = steps.back();
    double factor = 1;
    for (int step = 0; step < 24; ++step) {
        double ratio = std::clamp(std::sqrt(double(maxBytes) / double(std::max<size_t>(lastSize, 1))) * 0.95, 0.25, 0.9);
        factor *= ratio;
        const int w = static_cast<int>(std::lround(image.width() * factor));
        const int h = static_cast<int>(std::lround(image.height() * factor));
        if (w < 1 || h < 1) break;
        auto small = resized(image, w, h);
        if (!small) break;
        Encoded e = attempt(*small, preferred, q, scale * factor);
        if (int64_t(e.data.size()) <= maxBytes) return result(std::move(e), q, w, h, factor);
        lastSize = e.data.size();
        if (w == 1 && h == 1) break;
    }
    throw CaptureFileError(CaptureFileError::cannotFit);
}

}  // namespace capture::ImageExport
