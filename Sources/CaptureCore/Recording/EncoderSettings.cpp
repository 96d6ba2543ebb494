#include "CaptureCore/Recording/EncoderSettings.h"

#include <algorithm>
#include <cmath>

namespace capture {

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

}  // namespace capture
