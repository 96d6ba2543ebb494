#pragma once
// Where the pointer was, and whether a button was held, over a saved movie's own timeline: the
// sidecar "<movie file name>.mouse.json" in the recording metadata folder. Raw readings on the
// host clock are cut and shifted by the recording's pause timeline exactly as the movie was, then
// normalised to the recorded area (0…1 from its top-left corner) and rounded.
//
// The file is compact JSON with sorted keys and shortest numbers, so the same path always gives
// the same bytes. The sidecars of a movie are found by its file name alone.
//
// Thread: any; write and read block on the file.

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "CaptureCore/Recording/MediaTime.h"
#include "CaptureCore/Recording/PauseTimeline.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Url.h"

namespace capture {

struct MousePath {
    struct Sample {
        double t = 0;  // seconds on the movie's timeline, 0.001 steps
        double x = 0;  // 0…1 from the area's left edge, 0.0001 steps
        double y = 0;  // 0…1 from the area's top edge
        std::optional<bool> down;  // true while a button was held; never stored as false
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    // One pointer reading of the recording effects.
    struct RawSample {
        MediaTime hostTime;
        Point point;  // global screen points, y up
        Rect area;    // the recorded area at that moment
        bool down = false;
    };

    int64_t version = 1;
    int64_t sampleRate = 0;
    double duration = 0;
    std::vector<Sample> samples;

    MousePath() = default;
    MousePath(int64_t sampleRate, double duration, std::vector<Sample> samples)
        : sampleRate(sampleRate), duration(duration), samples(std::move(samples)) {}

    // Readings in the order sampled; `videoStart` is the pause-adjusted host time of the movie's
    // first frame. Nothing when fewer than two readings survive.
    static std::optional<MousePath> build(const std::vector<RawSample>& raw, const PauseTimeline& timeline,
                                          MediaTime videoStart, double duration, int64_t sampleRate);

    // The exact bytes of the file.
    std::string encoded() const;
    // Nothing for a text that is not a well-formed path: a required key missing or mistyped, or a
    // number out of its range (a time below 0, a position outside 0…1, a duration below 0).
    static std::optional<MousePath> decode(std::string_view text);

    // Larger files are not read: a path of hours at 60 samples a second stays far below.
    static constexpr uint64_t maximumFileSize = 64ull << 20;

    static Url metadataURL(const Url& movie);
    // Creates the metadata folder and replaces the sidecar atomically.
    std::error_code write(const Url& movie) const;
    // Nothing when there is no sidecar or it cannot be read (not a regular file, too large, malformed).
    static std::optional<MousePath> read(const Url& movie);

    friend bool operator==(const MousePath&, const MousePath&) = default;
};

}  // namespace capture
