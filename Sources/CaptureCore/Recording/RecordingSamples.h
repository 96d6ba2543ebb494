#pragma once
// What the live sources hand the recording writer: a screen frame or a buffer of audio, each
// stamped on the host clock (CLOCK_MONOTONIC). Every source and sink of a recording meets the
// others through these two values, so a synthetic source can drive the whole writer in tests.
//
// Thread: any (values; an Image shares its pixels immutably).

#include <vector>

#include "CaptureCore/Recording/MediaTime.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture {

struct VideoSample {
    Image frame;     // BGRA; opaque screen pixels
    MediaTime time;  // presentation time on the host clock
};

struct AudioSample {
    MediaTime time;  // host time of the first sample frame
    int sampleRate = 48000;
    int channels = 2;
    std::vector<float> interleaved;  // frames × channels, −1…1

    int frames() const { return channels > 0 ? int(interleaved.size() / size_t(channels)) : 0; }
};

}  // namespace capture
