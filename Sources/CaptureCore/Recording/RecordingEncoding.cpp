#include "CaptureCore/Recording/RecordingEncoding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace capture {

std::string_view title(RecordingFileFormat format) { return format == RecordingFileFormat::mp4 ? "MP4" : "MOV"; }
std::string_view fileExtension(RecordingFileFormat format) { return rawValue(format); }

std::string_view title(RecordingQuality quality) {
    switch (quality) {
        case RecordingQuality::high: return "높음";
        case RecordingQuality::medium: return "중간";
        case RecordingQuality::low: return "낮음";
    }
    return "";
}

double bitsPerPixel(RecordingQuality quality) {
    switch (quality) {
        case RecordingQuality::high: return 0.2;
        case RecordingQuality::medium: return 0.13;
        case RecordingQuality::low: return 0.08;
    }
    return 0.2;
}

std::pair<int64_t, int64_t> bitrateRange(RecordingQuality quality) {
    switch (quality) {
        case RecordingQuality::high: return {2'500'000, 60'000'000};
        case RecordingQuality::medium: return {1'600'000, 35'000'000};
        case RecordingQuality::low: return {1'000'000, 20'000'000};
    }
    return {2'500'000, 60'000'000};
}

std::string_view title(RecordingMaxResolution resolution) {
    switch (resolution) {
        case RecordingMaxResolution::auto_: return "자동";
        case RecordingMaxResolution::original: return "원본";
        case RecordingMaxResolution::uhd4K: return "4K";
        case RecordingMaxResolution::qhd1440: return "1440p";
        case RecordingMaxResolution::fhd1080: return "1080p";
        case RecordingMaxResolution::hd720: return "720p";
        case RecordingMaxResolution::sd480: return "480p";
    }
    return "";
}

std::optional<std::pair<int, int>> box(RecordingMaxResolution resolution) {
    switch (resolution) {
        case RecordingMaxResolution::auto_:
        case RecordingMaxResolution::original: return std::nullopt;
        case RecordingMaxResolution::uhd4K: return std::pair{3840, 2160};
        case RecordingMaxResolution::qhd1440: return std::pair{2560, 1440};
        case RecordingMaxResolution::fhd1080: return std::pair{1920, 1080};
        case RecordingMaxResolution::hd720: return std::pair{1280, 720};
        case RecordingMaxResolution::sd480: return std::pair{854, 480};
    }
    return std::nullopt;
}

std::string_view title(RecordingOutput output) { return output == RecordingOutput::video ? "영상" : "GIF"; }

namespace RecordingEncoding {

namespace {
constexpr int64_t kMacroblocksPerSecond = 2'073'600;
constexpr int64_t kMacroblocksPerFrame = 36'864;

int64_t effectiveRate(int64_t fps) { return fps < 2 ? 1 : fps; }

// Rounded half away from zero into the 64-bit range.
int64_t roundToInt(double v) {
    const double r = std::round(v);
    if (!(r < 9223372036854775808.0)) return std::numeric_limits<int64_t>::max();
    if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}
}  // namespace

int64_t macroblockLimit(int64_t fps) {
    const int64_t f = effectiveRate(fps);
    if (f > kMacroblocksPerSecond) return 0;
    return std::min(kMacroblocksPerSecond / f, kMacroblocksPerFrame);
}

int64_t macroblocks(int64_t width, int64_t height) { return ((width + 15) / 16) * ((height + 15) / 16); }

bool exceedsH264Level(int64_t width, int64_t height, int64_t fps) {
    return macroblocks(width, height) > macroblockLimit(fps);
}

int64_t even(double value) {
    if (!std::isfinite(value)) return 2;
    const double f = std::floor(value);
    if (f < 2) return 2;
    // Beyond any screen; held so the conversion stays defined.
    const int64_t n = f >= 9.2e18 ? int64_t(9'200'000'000'000'000'000) : static_cast<int64_t>(f);
    return n - (n % 2);
}

std::pair<int64_t, int64_t> outputSize(Size pixels, int64_t fps, RecordingMaxResolution limit) {
    auto atLeastTwo = [](double v) { return std::isnan(v) ? 2.0 : std::max(v, 2.0); };
    const double W = atLeastTwo(pixels.width);
    const double H = atLeastTwo(pixels.height);
    if (limit == RecordingMaxResolution::original) return {even(W), even(H)};
    if (limit == RecordingMaxResolution::auto_) {
        const int64_t w = even(W), h = even(H);
        if (!exceedsH264Level(w, h, fps)) return {w, h};
        limit = RecordingMaxResolution::uhd4K;
    }
    const auto [boxW, boxH] = *box(limit);
    const double scale = H > W ? std::min({1.0, boxH / W, boxW / H}) : std::min({1.0, boxW / W, boxH / H});
    return {even(W * scale), even(H * scale)};
}

RecordingCodec codec(RecordingFileFormat format, RecordingQuality quality, bool appleSilicon) {
    if (format == RecordingFileFormat::mov && quality == RecordingQuality::high && appleSilicon)
        return RecordingCodec::hevc();
    switch (quality) {
        case RecordingQuality::high: return RecordingCodec::h264(H264Profile::high);
        case RecordingQuality::medium: return RecordingCodec::h264(H264Profile::main);
        case RecordingQuality::low: return RecordingCodec::h264(H264Profile::baseline);
    }
    return RecordingCodec::h264(H264Profile::high);
}

int64_t bitrate(int64_t width, int64_t height, int64_t fps, RecordingQuality quality, bool hevc) {
    const double f = static_cast<double>(effectiveRate(fps));
    double bits = f * (static_cast<double>(width) * static_cast<double>(height)) * bitsPerPixel(quality);
    if (hevc) bits *= 0.9;
    const auto [lo, hi] = bitrateRange(quality);
    return std::clamp(roundToInt(bits), lo, hi);
}

int queueDepth(int64_t fps) { return fps >= 60 ? 8 : 5; }

}  // namespace RecordingEncoding

}  // namespace capture
