#include "CaptureCore/Recording/EncoderSettings.h"

#include <algorithm>
#include <cmath>

namespace capture {

int EncoderSettings::encoderThreads(int processors) const {
    // One x264 thread at "veryfast" keeps up with roughly ten million pixels a second here.
    constexpr double kPixelsPerThread = 10'000'000;
    const double pixelsPerSecond = double(std::max(width, 0)) * double(std::max(height, 0)) * double(std::max(fps, 1));
    const int wanted = int(std::ceil(pixelsPerSecond / kPixelsPerThread));
    if (processors <= 0) return 0;  // unknown machine: x264 chooses
    // Each x264 frame thread keeps frames of its own in flight: at 3840 × 2160 at 30, 22 of them
    // held 2.4 GB and cost more processor time a frame (waking and waiting) than 12, which kept
    // 1.7 GB and dropped fewer frames on a busy machine.
    constexpr int kMostThreads = 12;
    const int ceiling = std::clamp(processors * 3 / 2, 1, kMostThreads);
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

}  // namespace capture
