#include "CaptureCore/Recording/VideoComposition.h"

#include <algorithm>
#include <cmath>

namespace capture {

int64_t compositionTicks(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    return static_cast<int64_t>(std::llround(seconds * double(kCompositionTimescale)));
}

int64_t VideoComposition::untimedDuration() const {
    int64_t end = video.insertAt + video.duration;
    for (const auto& a : audio) end = std::max(end, a.track.insertAt + a.track.duration);
    return end;
}

double VideoComposition::duration() const { return double(untimedDuration()) / double(kCompositionTimescale) / speed; }

double VideoComposition::outputStart(const CompositionTrack& track) const {
    return double(track.insertAt) / double(kCompositionTimescale) / speed;
}

double VideoComposition::outputDuration(const CompositionTrack& track) const {
    return double(track.duration) / double(kCompositionTimescale) / speed;
}

std::optional<double> VideoComposition::sourceTime(const CompositionTrack& track, double t) const {
    const double begin = outputStart(track), length = outputDuration(track);
    if (!(t >= begin && t < begin + length)) return std::nullopt;
    return double(track.sourceStart) / double(kCompositionTimescale) + (t - begin) * speed;
}

std::optional<AudioMix> audioMix(const VideoComposition& composition, const std::vector<EditorAudioTrack>& settings) {
    if (composition.audio.empty()) return std::nullopt;
    const std::map<int64_t, float> gains = AudioMixPlan::volumes(settings);
    AudioMix mix;
    for (const auto& a : composition.audio) {
        const auto it = gains.find(a.id);
        mix.inputs.push_back(AudioMixInput{a.id, it == gains.end() ? 0.0f : it->second});
    }
    return mix;
}

}  // namespace capture
