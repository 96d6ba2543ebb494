#include "Platform/FFmpeg/FFmpegAac.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::platform::ffmpeg {

namespace {
constexpr int kRate = 48000;
}  // namespace

Codec openAacEncoder(int64_t bitrate, bool globalHeader) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) throw MovieWriterError("no AAC encoder");
    Codec codec(avcodec_alloc_context3(aac));
    AVCodecContext* a = codec.get();
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = kRate;
    av_channel_layout_default(&a->ch_layout, 2);
    a->bit_rate = bitrate;
    a->time_base = AVRational{1, kRate};
    if (globalHeader) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = avcodec_open2(a, aac, nullptr);
    if (rc < 0) throw MovieWriterError("AAC encoder: " + errorText(rc), rc);
    return codec;
}

AacStream addAacStream(AVFormatContext* output, int64_t bitrate) {
    constexpr int rate = kRate;
    AacStream t;
    t.codec = openAacEncoder(bitrate, output->oformat->flags & AVFMT_GLOBALHEADER);
    AVCodecContext* a = t.codec.get();
    int rc = 0;
    t.stream = avformat_new_stream(output, nullptr);
    if (!t.stream) throw MovieWriterError("no audio stream");
    t.stream->time_base = a->time_base;
    avcodec_parameters_from_context(t.stream->codecpar, a);
    t.frame.reset(av_frame_alloc());
    t.frame->format = AV_SAMPLE_FMT_FLTP;
    t.frame->sample_rate = rate;
    av_channel_layout_default(&t.frame->ch_layout, 2);
    t.frame->nb_samples = a->frame_size > 0 ? a->frame_size : 1024;
    if ((rc = av_frame_get_buffer(t.frame.get(), 0)) < 0) throw MovieWriterError("audio frame: " + errorText(rc));
    return t;
}

}  // namespace capture::platform::ffmpeg
