#pragma once
// Owning handles for FFmpeg's objects, so every early return of the movie code frees what it made.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace capture::platform::ffmpeg {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
struct SwsFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using Scaler = std::unique_ptr<SwsContext, SwsFreer>;
struct SwrFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using Resampler = std::unique_ptr<SwrContext, SwrFreer>;
struct FifoFreer {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using AudioFifo = std::unique_ptr<AVAudioFifo, FifoFreer>;

inline std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Clockwise degrees (0, 90, 180, 270) that turn the stream's stored picture upright, from its
// display matrix; 0 without one.
int displayRotation(const AVStream* stream);

// The EXIF orientation that performs a clockwise turn, so movie frames are turned by the same code
// that turns camera photographs.
inline int orientationFor(int clockwise) {
    switch (clockwise) {
        case 90: return 6;
        case 180: return 3;
        case 270: return 8;
        default: return 1;
    }
}

// The matrix a decoded frame's YUV was made with: BT.601 when the stream says so, BT.709 otherwise
// (what screen recordings and most movies of this size use).
inline int swsColorspace(const AVFrame* frame) {
    switch (frame->colorspace) {
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        default: return SWS_CS_ITU709;
    }
}

// FFmpeg's own complaints are not printed: every failure is answered by a return value or an
// error. The first error lines FFmpeg logs on this thread after this call are kept, because some
// return codes say less than the lines do (too many streams comes back as "Cannot allocate memory").
void quietLogging();
// FFmpeg's text for `code`, with the error lines it logged on this thread since quietLogging();
// for the log, never for the user.
std::string failureText(int code);

// Probing a stream opens a decoder for it and decodes its first packets: a thousand tracks cost
// gigabytes and many seconds. A file with more streams than this is read from its header alone,
// which describes every stream of the containers we read.
inline constexpr unsigned kMaxProbedStreams = 64;

// Opens a local file with only the named demuxers (a still image, a playlist or a URL-like name is
// not a movie here) and reads its streams; FFmpeg's error code, 0 on success.
inline int openLocalMovie(const std::string& path, const char* formats, Input& out) {
    quietLogging();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", formats, 0);
    AVFormatContext* raw = nullptr;
    // "file:" keeps a colon in a file name from being read as a protocol.
    const std::string url = "file:" + path;
    int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return rc;
    out.reset(raw);
    if (raw->nb_streams > kMaxProbedStreams) return 0;
    return avformat_find_stream_info(raw, nullptr) < 0 ? AVERROR_INVALIDDATA : 0;
}

// The next decoded frame of `stream` into `frame`, reading packets as the decoder asks; false at
// the end of the stream. A packet the decoder refuses is skipped, as a player would. `draining`
// starts false and is the reader's own state.
inline bool decodeNextFrame(AVFormatContext* input, AVCodecContext* decoder, int stream, AVPacket* packet, AVFrame* frame,
                            bool& draining) {
    for (;;) {
        const int rc = avcodec_receive_frame(decoder, frame);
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
