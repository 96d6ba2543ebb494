#pragma once
// An AAC stream of a movie being written, 48 kHz stereo planar float, and the frame its encoder
// takes; shared by the recording's movie and the mixdown so both write their sound alike.

#include <cstdint>

#include "Platform/FFmpeg/FFmpegHandles.h"

namespace capture::platform::ffmpeg {

struct AacStream {
    AVStream* stream = nullptr;
    Codec codec;
    Frame frame;  // nb_samples is the encoder's frame size
};

// MovieWriterError when the encoder or the stream cannot be made.
AacStream addAacStream(AVFormatContext* output, int64_t bitrate);

// One more encoder exactly like the stream's (same settings, same header), for encoding parts of
// the same sound side by side. MovieWriterError when it cannot be opened.
Codec openAacEncoder(int64_t bitrate, bool globalHeader);

}  // namespace capture::platform::ffmpeg
