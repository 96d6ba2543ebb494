#pragma once
// The one loop every FFmpeg decoder of a single stream runs: take a decoded frame when the decoder
// has one, otherwise feed it the next packet of its stream, and at the end of the file drain it.

#include "Platform/FFmpeg/FFmpegHandles.h"

namespace capture::platform::ffmpeg {

// The next frame of `stream` into `into`; false at its end (or on a decoding error). `draining`
// is the caller's: false after opening or a seek, set here once the file has no more packets.
inline bool decodeNextFrame(AVFormatContext* input, AVCodecContext* decoder, int stream, AVPacket* packet,
                            bool& draining, AVFrame* into) {
    for (;;) {
        const int rc = avcodec_receive_frame(decoder, into);
        if (rc == 0) return true;
        if (rc != AVERROR(EAGAIN) || draining) return false;
        if (av_read_frame(input, packet) < 0) {
            draining = true;
            avcodec_send_packet(decoder, nullptr);
            continue;
        }
        if (packet->stream_index == stream) avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
    }
}

}  // namespace capture::platform::ffmpeg
