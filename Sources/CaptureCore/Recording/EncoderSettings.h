#pragma once
// The video encoder's settings for one movie, shared by the recording writer and the video export
// so both encode alike: H.264 (x264) at the average bit rate of the encoding rules, one key frame a
// second, BT.709 colour. HEVC is never chosen on this platform.
//
// Thread: any (a plain value).

#include <cstdint>
#include <string>

#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture {

struct EncoderSettings {
    RecordingCodec codec;
    int width = 0;
    int height = 0;
    int fps = 30;
    int64_t averageBitrate = 0;  // bit/s
    int keyFrameInterval = 30;   // frames: one key frame a second
    // x264's speed preset: "veryfast" for work that need not keep pace with a clock (an export);
    // a recording takes realTimePreset() for its pixel rate.
    std::string preset = "veryfast";
    // Rate control: ABR at the average bit rate, bounded by a VBV of that peak rate and a buffer of
    // two seconds, so a busy stretch cannot balloon the file. The buffer starts half full (one
    // second of the rate): x264 starts it 90 % full unless told, and a busy screen spends that in
    // the first seconds at up to half again the rate (a 10-second 4K take came out 9 % over it).
    int64_t maxBitrate() const { return averageBitrate; }
    int64_t bufferSize() const { return averageBitrate * 2; }
    int64_t initialBufferFill() const { return averageBitrate; }
    // x264's frame threads on a machine of `processors`: enough for about four times the real-time
    // work of this size and rate, so a busy machine still keeps up, but no more. x264's own choice
    // (one and a half per processor) spends processor time and hundreds of megabytes on threads
    // that wait for one another at ordinary sizes; it stays the ceiling, and never more than 12
    // (their frames in flight cost gigabytes at 4K for no gain). 0 (x264 chooses) when the
    // number of processors is unknown.
    int encoderThreads(int processors) const;

    friend bool operator==(const EncoderSettings&, const EncoderSettings&) = default;
};

// The sides truncated to whole pixels; the bit rate with the HEVC factor only for HEVC.
EncoderSettings encoderSettings(const RecordingCodec& codec, Size size, int fps, RecordingQuality quality);

// The x264 preset that keeps a recording of this size and rate in real time, with 30 % of the
// processors to spare, on the smallest machine the project targets (8 processors): "veryfast"
// as far as it manages that (1080p at 60, 1440p at 30), then "superfast" (1440p at 60), then
// "ultrafast" (4K, where "superfast" sits at the edge of the spare room and its frames in flight
// cost over a gigabyte). Measured with the writer benchmark (see the performance notes); the bit
// rate does not change with it.
struct RealTimePresets {
    static constexpr double kVeryfastUpTo = 150'000'000;   // pixels a second
    static constexpr double kSuperfastUpTo = 230'000'000;  // pixels a second
};
std::string realTimePreset(int width, int height, int fps);

// What a recording lets x264 hold at once, so that the writer stays near 300 MB at 1080p60 and
// within 600 MB at 4K30. A frame thread at "veryfast" or "superfast" keeps a reference picture with
// its half-pel planes and an input frame of its own, some 11 bytes a pixel (22 MB at 1080p): twelve
// of them held over 400 MB at 1080p, where the work of 60 frames a second needs five processors. So
// six at most there; an "ultrafast" thread holds about 5 bytes a pixel, and the rule of
// encoderThreads alone bounds it. The look-ahead is ten frames at "veryfast" (the faster presets
// look none ahead, so four would be more); a recording at "veryfast" looks four frames ahead (the
// B-frames and the one after). Every preset's frame decisions run on the encoder's thread rather
// than on x264's own a few frames behind it: the same decisions without the frames buffered between
// them. Together some 90 MB less at 1080p60; the bit rate is still the rules'.
struct RealTimeFrames {
    int mostThreads = 0;  // 0: no bound beyond encoderThreads
    int lookahead = -1;   // frames; -1: the preset's own
    bool lookaheadOnEncoderThread = true;
};
RealTimeFrames realTimeFrames(const std::string& preset);

}  // namespace capture
