#include "CaptureCore/Recording/VideoExportSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace capture {

std::string_view title(VideoExportFormat format) {
    switch (format) {
        case VideoExportFormat::mp4: return "MP4";
        case VideoExportFormat::mov: return "MOV";
        case VideoExportFormat::gif: return "GIF";
    }
    return "";
}

const std::vector<ExportSizeOption>& ExportSizeOption::ratios() {
    static const std::vector<ExportSizeOption> list{ratio(1, 1), ratio(4, 3), ratio(3, 4), ratio(3, 2),
                                                    ratio(2, 3), ratio(16, 9), ratio(9, 16)};
    return list;
}

const std::vector<ExportSizeOption>& ExportSizeOption::percents() {
    static const std::vector<ExportSizeOption> list{percent(90), percent(80), percent(70), percent(60),
                                                    percent(50), percent(40), percent(30), percent(20)};
    return list;
}

std::string ExportSizeOption::title() const {
    switch (kind) {
        case Kind::original: return "원본";
        case Kind::ratio: return std::to_string(first) + ":" + std::to_string(second);
        case Kind::percent: return std::to_string(first) + "%";
        case Kind::custom: return "직접 지정";
    }
    return "";
}

Size ExportSizeOption::resolve(Size source) const {
    auto atLeastTwo = [](double v) { return std::isnan(v) ? 2.0 : std::max(v, 2.0); };
    const double W = atLeastTwo(source.width), H = atLeastTwo(source.height);
    using RecordingEncoding::even;
    switch (kind) {
        case Kind::ratio:
            if (first > 0 && second > 0) {
                const double r = double(first) / double(second);
                const double L = std::max(W, H);
                return {double(even(std::min(1.0, r) * L)), double(even(L / std::max(1.0, r)))};
            }
            break;
        case Kind::percent: {
            const double p = double(std::clamp<int64_t>(first, 1, 100));
            return {double(even(W * p / 100)), double(even(H * p / 100))};
        }
        case Kind::custom:
            return {double(even(double(std::clamp<int64_t>(first, 2, 8192)))),
                    double(even(double(std::clamp<int64_t>(second, 2, 8192))))};
        case Kind::original: break;
    }
    return {double(even(W)), double(even(H))};
}

Rect ExportSizeOption::fitRect(Size source, Size frame) {
    if (!(source.width > 0) || !(source.height > 0)) return Rect(0, 0, frame.width, frame.height);
    const double k = std::min(frame.width / source.width, frame.height / source.height);
    const Size size{k * source.width, k * source.height};
    return Rect((frame.width - size.width) / 2, (frame.height - size.height) / 2, size.width, size.height);
}

namespace {
constexpr std::array<std::string_view, 4> kCaseNames{"original", "ratio", "percent", "custom"};
}  // namespace

void to_json(Json& j, const ExportSizeOption& o) {
    Json payload = Json::object();
    switch (o.kind) {
        case ExportSizeOption::Kind::original: break;
        case ExportSizeOption::Kind::percent: payload["_0"] = o.first; break;
        case ExportSizeOption::Kind::ratio:
        case ExportSizeOption::Kind::custom:
            payload["_0"] = o.first;
            payload["_1"] = o.second;
            break;
    }
    j = Json::object();
    j[std::string(kCaseNames[size_t(o.kind)])] = std::move(payload);
}

void from_json(const Json& j, ExportSizeOption& o) {
    coding::requireObject(j);
    std::optional<size_t> found;
    for (size_t i = 0; i < kCaseNames.size(); ++i) {
        if (!j.contains(kCaseNames[i])) continue;
        if (found) throw DecodingError("Invalid number of keys found, expected one.");
        found = i;
    }
    if (!found) throw DecodingError("Invalid number of keys found, expected one.");
    const Json& payload = coding::requireObject(j.at(std::string(kCaseNames[*found])));
    o = ExportSizeOption{};
    o.kind = static_cast<ExportSizeOption::Kind>(*found);
    switch (o.kind) {
        case ExportSizeOption::Kind::original: break;
        case ExportSizeOption::Kind::percent: o.first = coding::require<int64_t>(payload, "_0"); break;
        case ExportSizeOption::Kind::ratio:
        case ExportSizeOption::Kind::custom:
            o.first = coding::require<int64_t>(payload, "_0");
            o.second = coding::require<int64_t>(payload, "_1");
            break;
    }
}

void to_json(Json& j, const VideoExportSettings& s) {
    j = Json::object();
    j["format"] = coding::encode(s.format);
    j["quality"] = coding::encode(s.quality);
    j["size"] = coding::encode(s.size);
    j["gifFPS"] = coding::encodeDouble(s.gifFPS);
    j["gifMaxWidth"] = s.gifMaxWidth;
}

void from_json(const Json& j, VideoExportSettings& s) {
    coding::requireObject(j);
    const VideoExportSettings d;
    s.format = coding::lenient(j, "format", d.format);
    s.quality = coding::lenient(j, "quality", d.quality);
    s.size = coding::lenient(j, "size", d.size);
    s.gifFPS = coding::lenient(j, "gifFPS", d.gifFPS);
    s.gifMaxWidth = coding::lenient(j, "gifMaxWidth", d.gifMaxWidth);
}

namespace ExportEstimate {

int64_t movieBytes(Size size, double fps, double duration, RecordingQuality quality, bool hevc, bool audio) {
    const double rounded = std::round(fps);
    const int64_t f = rounded < 2 || std::isnan(rounded) ? 1 : int64_t(std::min(rounded, 1e9));
    const auto w = int64_t(std::trunc(size.width)), h = int64_t(std::trunc(size.height));
    const int64_t video = RecordingEncoding::bitrate(w, h, f, quality, hevc);
    const double bits = double(video + (audio ? RecordingEncoding::mixedAudioBitrate : 0));
    return int64_t(std::trunc(bits * std::max(duration, 0.0) * 0.125 * 1.02));
}

int64_t gifBytes(Size size, double duration, double fps) {
    const double frames = std::max(std::ceil(duration * fps), 1.0);
    return int64_t(std::trunc(size.width * size.height * 0.6 * frames));
}

}  // namespace ExportEstimate

namespace VideoEditorSupport {

std::vector<AudioTrackRole> roles(int64_t count) {
    std::vector<AudioTrackRole> out;
    if (count <= 0) return out;
    if (count == 1) return {AudioTrackRole::mixed};
    out = {AudioTrackRole::system, AudioTrackRole::microphone};
    for (int64_t i = 2; i < count; ++i) out.push_back(AudioTrackRole::extra);
    return out;
}

Size exportSize(Size source, const ExportSizeOption& option, int64_t fps, bool h264) {
    const Size resolved = option.resolve(source);
    if (!h264) return resolved;
    const auto [w, h] = RecordingEncoding::outputSize(resolved, fps, RecordingMaxResolution::auto_);
    return {double(w), double(h)};
}

int64_t frameRate(double nominal) {
    if (!std::isfinite(nominal) || nominal < 1) return 30;
    return std::clamp<int64_t>(int64_t(std::round(std::min(nominal, 1e6))), 1, 120);
}

std::string timeLabel(double seconds) {
    double t = std::isfinite(seconds) ? seconds : 0;
    if (t < 0) t = 0;
    const auto n = static_cast<long long>(std::floor(std::min(t, 1e15) * 10));
    char out[48];
    if (n < 36000) {
        const long long minutes = n / 600;
        std::snprintf(out, sizeof out, "%02lld:%02lld.%lld", minutes, n / 10 - 60 * minutes, n % 10);
    } else {
        const long long whole = n / 10;
        std::snprintf(out, sizeof out, "%lld:%02lld:%02lld.%lld", whole / 3600, whole / 60 % 60, whole % 60, n % 10);
    }
    return out;
}

double rulerStep(double duration, double maximumTicks) {
    if (!(duration > 0) || !(maximumTicks > 0)) return 1;
    static constexpr double steps[] = {0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
    for (double s : steps)
        if (duration / s <= maximumTicks) return s;
    return 3600;
}

}  // namespace VideoEditorSupport

}  // namespace capture
