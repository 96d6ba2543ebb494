#include "CaptureCore/Recording/EncoderSettings.h"

#include <algorithm>
#include <cmath>

namespace capture {

int EncoderSettings::encoderThreads(int processors) const {
    // One x264 thread at "veryfast" keeps up with roughly ten million pixels a second here;
    // "superfast" does about twice the pixels for the same work, "ultrafast" about eight times
    // (four threads keep 4K at 30 in real time on a busy machine).
    const double pixelsPerThread = preset == "ultrafast" ? 80'000'000 : preset == "superfast" ? 20'000'000 : 10'000'000;
    const double pixels = double(std::max(width, 0)) * double(std::max(height, 0));
    const double pixelsPerSecond = pixels * double(std::max(fps, 1));
    const int wanted = int(std::ceil(pixelsPerSecond / pixelsPerThread));
    if (processors <= 0) return 0;  // unknown machine: x264 chooses
    // Each x264 frame thread keeps frames of its own in flight: at 3840 × 2160 at 30, 22 of them
    // held 2.4 GB and cost more processor time a frame (waking and waiting) than 12, which kept
    // 1.7 GB and dropped fewer frames on a busy machine. So no more than twelve, and no more than
    // some 50 megapixels of frames being encoded at once (six 4K frames, twenty-four at 1080p).
    constexpr int kMostThreads = 12;
    constexpr double kPixelsInFlight = 50'000'000;
    const int bySize = pixels > 0 ? std::max(2, int(kPixelsInFlight / pixels)) : kMostThreads;
    const int ceiling = std::clamp(std::min(processors * 3 / 2, bySize), 1, kMostThreads);
    return std::clamp(wanted, std::min(4, ceiling), ceiling);
}

EncoderSettings encoderSettings(const RecordingCodec& codec, Size size, int fps, RecordingQuality quality) {
    EncoderSettings s;
    s.codec = codec;
    auto side = [](double v) { return std::isfinite(v) && v > 0 ? int(std::min(v, 16384.0)) : 0; };
    s.width = side(size.width);
    s.height = side(size.height);
    s.fps = std::max(fps, 1);
    s.averageBitrate = RecordingEncoding::bitrate(s.width, s.height, s.fps, quality, codec.isHEVC());
    s.keyFrameInterval = s.fps;
    return s;
}

std::string realTimePreset(int width, int height, int fps) {
    const double pixelsPerSecond = double(std::max(width, 0)) * double(std::max(height, 0)) * double(std::max(fps, 1));
    if (pixelsPerSecond <= RealTimePresets::kVeryfastUpTo) return "veryfast";
    if (pixelsPerSecond <= RealTimePresets::kSuperfastUpTo) return "superfast";
    return "ultrafast";
}

RealTimeFrames realTimeFrames(const std::string& preset) {
    RealTimeFrames frames;
    if (preset == "veryfast" || preset == "superfast") frames.mostThreads = 6;
    // The faster presets look no frames ahead at all: four would be more, not less.
    if (preset == "veryfast") frames.lookahead = 4;
    return frames;
}

}  // namespace capture
