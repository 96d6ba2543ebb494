#pragma once
// The plain values the video editor edits and its preview and exporter read: the trim-and-speed
// time map of one movie, the sampling of the thumbnail strip, the roles and volumes of the audio
// tracks with the mix they make, and a history of whole snapshots for undo and redo.
//
// Thread: any (values only).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

// Trim points in seconds of source time; the kept part plays `speed` times faster.
struct VideoTimeMap {
    static constexpr double minimumLength = 0.1;

    double sourceDuration = 0;
    double trimStart = 0;
    double trimEnd = 0;
    double speed = 1;

    VideoTimeMap() = default;
    // A bad duration counts as 0, a bad start as 0, a missing or non-finite end as the source's
    // end, a speed that is not a positive number as 1; at least min(duration, 0.1 s) stays kept.
    VideoTimeMap(double sourceDuration, double trimStart, std::optional<double> trimEnd, double speed);

    void setTrim(double start, std::optional<double> end);

    double trimmedLength() const;
    double outputDuration() const;  // the edited movie's length
    bool isTrimmed() const;
    double playbackTime(double source) const;
    double sourceTime(double playback) const;
    double outputTime(double playback) const;
    double fraction(double source) const;
    double sourceTimeAtFraction(double fraction) const;

    friend bool operator==(const VideoTimeMap&, const VideoTimeMap&) = default;
};

namespace FrameStrip {
// 12 thumbnails up to 15 s, 16 up to 60 s, 25 beyond.
int count(double duration);
// The middle of each of count() equal slices; none for a duration that is not a positive number.
std::vector<double> times(double duration);
}  // namespace FrameStrip

enum class AudioTrackRole { mixed, system, microphone, extra };
enum class AudioVolumeMode { original, mute, custom };

template <>
struct RawEnumNames<AudioTrackRole> {
    static constexpr std::array<std::string_view, 4> names{"mixed", "system", "microphone", "extra"};
};
template <>
struct RawEnumNames<AudioVolumeMode> {
    static constexpr std::array<std::string_view, 3> names{"original", "mute", "custom"};
};

std::string_view title(AudioTrackRole role);
std::string_view title(AudioVolumeMode mode);

// The user's setting for one audio track of the source, `id` its index there.
struct EditorAudioTrack {
    int64_t id = 0;
    AudioTrackRole role = AudioTrackRole::mixed;
    AudioVolumeMode mode = AudioVolumeMode::original;
    double volume = 1;

    // 1 original, 0 mute, the volume held to 0…1 when custom.
    double level() const;
    bool isAudible() const { return level() > 0; }

    friend bool operator==(const EditorAudioTrack&, const EditorAudioTrack&) = default;
};
void to_json(Json& j, const EditorAudioTrack& t);
void from_json(const Json& j, EditorAudioTrack& t);

namespace AudioMixPlan {
// Each track's level divided by the number of audible tracks, so the mix never clips louder than
// one track alone; all 0 when nothing is audible.
std::map<int64_t, float> volumes(const std::vector<EditorAudioTrack>& tracks);
bool hasAudio(const std::vector<EditorAudioTrack>& tracks);
}  // namespace AudioMixPlan

// Undo by whole snapshots; the past keeps at most `limit` states.
template <class State>
class VideoEditHistory {
public:
    explicit VideoEditHistory(State initial, int64_t limit = 200) : current_(std::move(initial)), limit_(limit < 0 ? 0 : limit) {}

    const State& current() const { return current_; }
    int64_t limit() const { return limit_; }
    bool canUndo() const { return !past_.empty(); }
    bool canRedo() const { return !future_.empty(); }
    size_t pastCount() const { return past_.size(); }

    // A state equal to the current one changes nothing, not even the redo list.
    void commit(State next) {
        if (next == current_) return;
        past_.push_back(std::move(current_));
        if (past_.size() > size_t(limit_)) past_.erase(past_.begin(), past_.begin() + (past_.size() - size_t(limit_)));
        future_.clear();
        current_ = std::move(next);
    }
    std::optional<State> undo() {
        if (past_.empty()) return std::nullopt;
        future_.push_back(std::move(current_));
        current_ = std::move(past_.back());
        past_.pop_back();
        return current_;
    }
    std::optional<State> redo() {
        if (future_.empty()) return std::nullopt;
        past_.push_back(std::move(current_));
        current_ = std::move(future_.back());
        future_.pop_back();
        return current_;
    }

private:
    State current_;
    std::vector<State> past_;
    std::vector<State> future_;
    int64_t limit_;
};

}  // namespace capture
