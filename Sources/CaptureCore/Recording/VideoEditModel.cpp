#include "CaptureCore/Recording/VideoEditModel.h"

#include <algorithm>
#include <cmath>

namespace capture {

namespace {
double clampTo(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
}  // namespace

VideoTimeMap::VideoTimeMap(double duration, double start, std::optional<double> end, double s)
    : sourceDuration(duration >= 0 && std::isfinite(duration) ? duration : 0), speed(std::isfinite(s) && s > 0 ? s : 1) {
    setTrim(start, end);
}

void VideoTimeMap::setTrim(double start, std::optional<double> end) {
    const double d = sourceDuration;
    const double m = std::min(d, minimumLength);
    const double s = std::isfinite(start) ? start : 0;
    trimStart = std::min(std::max(s, 0.0), std::max(d - m, 0.0));
    const double e = end && std::isfinite(*end) ? *end : d;
    trimEnd = std::min(std::max(std::min(e, d), trimStart + m), d);
}

double VideoTimeMap::trimmedLength() const { return std::max(trimEnd - trimStart, 0.0); }
double VideoTimeMap::outputDuration() const { return trimmedLength() / speed; }
bool VideoTimeMap::isTrimmed() const { return trimStart > 0.0005 || trimEnd < sourceDuration - 0.0005; }
double VideoTimeMap::playbackTime(double source) const { return clampTo((source - trimStart) / speed, 0, outputDuration()); }
double VideoTimeMap::sourceTime(double playback) const { return clampTo(trimStart + playback * speed, trimStart, trimEnd); }
double VideoTimeMap::outputTime(double playback) const { return clampTo(playback, 0, outputDuration()); }
double VideoTimeMap::fraction(double source) const {
    if (!(sourceDuration > 0)) return 0;
    return clampTo(source / sourceDuration, 0, 1);
}
double VideoTimeMap::sourceTimeAtFraction(double f) const { return clampTo(f * sourceDuration, 0, sourceDuration); }

namespace FrameStrip {

int count(double duration) {
    if (duration <= 15) return 12;
    if (duration <= 60) return 16;
    return 25;  // beyond a minute, and a duration that is no number
}

std::vector<double> times(double duration) {
    std::vector<double> out;
    if (!std::isfinite(duration) || !(duration > 0)) return out;
    const int n = count(duration);
    out.reserve(size_t(n));
    for (int j = 0; j < n; ++j) out.push_back((j + 0.5) * duration / n);
    return out;
}

}  // namespace FrameStrip

std::string_view title(AudioTrackRole role) {
    switch (role) {
        case AudioTrackRole::mixed: return "소리";
        case AudioTrackRole::system: return "시스템 소리";
        case AudioTrackRole::microphone: return "마이크";
        case AudioTrackRole::extra: return "추가 소리";
    }
    return "";
}

std::string_view title(AudioVolumeMode mode) {
    switch (mode) {
        case AudioVolumeMode::original: return "원래대로";
        case AudioVolumeMode::mute: return "음소거";
        case AudioVolumeMode::custom: return "직접 조절";
    }
    return "";
}

double EditorAudioTrack::level() const {
    switch (mode) {
        case AudioVolumeMode::original: return 1;
        case AudioVolumeMode::mute: return 0;
        case AudioVolumeMode::custom: return std::isnan(volume) ? 0 : clampTo(volume, 0, 1);
    }
    return 0;
}

void to_json(Json& j, const EditorAudioTrack& t) {
    j = Json::object();
    j["id"] = t.id;
    j["role"] = coding::encode(t.role);
    j["mode"] = coding::encode(t.mode);
    j["volume"] = coding::encodeDouble(t.volume);
}

void from_json(const Json& j, EditorAudioTrack& t) {
    t.id = coding::require<int64_t>(j, "id");
    t.role = coding::require<AudioTrackRole>(j, "role");
    t.mode = coding::require<AudioVolumeMode>(j, "mode");
    t.volume = coding::require<double>(j, "volume");
}

namespace AudioMixPlan {

std::map<int64_t, float> volumes(const std::vector<EditorAudioTrack>& tracks) {
    const auto audible = std::count_if(tracks.begin(), tracks.end(), [](const auto& t) { return t.isAudible(); });
    std::map<int64_t, float> out;
    for (const auto& t : tracks) out[t.id] = audible == 0 ? 0.0f : static_cast<float>(t.level() / double(audible));
    return out;
}

bool hasAudio(const std::vector<EditorAudioTrack>& tracks) {
    return std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t.isAudible(); });
}

}  // namespace AudioMixPlan

}  // namespace capture
