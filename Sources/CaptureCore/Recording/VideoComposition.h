#pragma once
// Our own edit list of an edited movie: which part of which stream of which file goes where on
// the new time line, how the picture is turned, and how fast the whole plays. The preview and
// the exporter read samples through it; nothing here touches a file.
//
// Source ranges are whole ticks of 1/600 s, so trim points fall where the editor's time base can
// say them. The retiming by `speed` applies to the whole composition, video and audio together.
//
// Thread: any (a plain value).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Recording/VideoEditModel.h"

namespace capture {

inline constexpr int64_t kCompositionTimescale = 600;

// Seconds to ticks of 1/600 s, nearest tick (halves away from zero).
int64_t compositionTicks(double seconds);

// One stream's part placed on the composition's time line, before retiming.
struct CompositionTrack {
    std::string path;     // the file the samples come from
    int streamIndex = -1; // the stream inside it
    int64_t sourceStart = 0;  // ticks on the file's own time line
    int64_t duration = 0;     // ticks
    int64_t insertAt = 0;     // ticks on the composition's time line

    friend bool operator==(const CompositionTrack&, const CompositionTrack&) = default;
};

struct CompositionAudioTrack {
    int64_t id = 0;  // position of its source in the movie's audio list
    CompositionTrack track;

    friend bool operator==(const CompositionAudioTrack&, const CompositionAudioTrack&) = default;
};

struct VideoComposition {
    CompositionTrack video;
    int rotation = 0;  // clockwise degrees (0, 90, 180, 270) that turn the stored picture upright
    std::vector<CompositionAudioTrack> audio;
    double speed = 1;

    // Ticks of the untimed composition: the latest end of any track.
    int64_t untimedDuration() const;
    // Seconds of the finished composition, after retiming.
    double duration() const;
    // Where a track's part begins and how long it lasts on the finished time line, in seconds.
    double outputStart(const CompositionTrack& track) const;
    double outputDuration(const CompositionTrack& track) const;
    // The source second that plays at composition second `t` of `track`; nothing outside it.
    std::optional<double> sourceTime(const CompositionTrack& track, double t) const;

    friend bool operator==(const VideoComposition&, const VideoComposition&) = default;
};

// The gains of an audio mix: one per composition audio track, in track order, with the time
// stretch that keeps the pitch of retimed audio.
struct AudioMixInput {
    int64_t id = 0;
    float volume = 0;

    friend bool operator==(const AudioMixInput&, const AudioMixInput&) = default;
};
struct AudioMix {
    std::vector<AudioMixInput> inputs;
    bool keepsPitch = true;

    friend bool operator==(const AudioMix&, const AudioMix&) = default;
};

// The mix of `composition` for the per-track settings: the linear gain of each included track's
// id from AudioMixPlan::volumes (0 for an id it lacks); nothing when there is no audio track.
std::optional<AudioMix> audioMix(const VideoComposition& composition, const std::vector<EditorAudioTrack>& settings);

}  // namespace capture
