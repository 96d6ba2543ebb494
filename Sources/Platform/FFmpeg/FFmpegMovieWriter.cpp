#include "Platform/FFmpeg/FFmpegMovieWriter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/FFmpeg/FFmpegAac.h"
#include "Platform/FFmpeg/FFmpegHandles.h"

namespace capture::platform {

using namespace ffmpeg;

namespace {

constexpr AVRational kVideoTimeBase{1, 90000};
constexpr int kAudioRate = 48000;
constexpr int kConverterThreads = 4;

// The image owns its pixels and outlives the conversion.
void keepPixels(void*, uint8_t*) {}

[[noreturn]] void fail(const std::string& what, int code) { throw MovieWriterError(what + ": " + errorText(code)); }

int64_t toTimeBase(int64_t ns, AVRational tb) {
    return av_rescale_q_rnd(ns, AVRational{1, 1000000000}, tb, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

int h264Profile(H264Profile p) {
    switch (p) {
        case H264Profile::high: return FF_PROFILE_H264_HIGH;
        case H264Profile::main: return FF_PROFILE_H264_MAIN;
        case H264Profile::baseline: return FF_PROFILE_H264_BASELINE;
    }
    return FF_PROFILE_H264_HIGH;
}

const char* x264ProfileName(H264Profile p) {
    switch (p) {
        case H264Profile::high: return "high";
        case H264Profile::main: return "main";
        case H264Profile::baseline: return "baseline";
    }
    return "high";
}

}  // namespace

struct FFmpegMovieWriter::State {
    struct AudioTrack {
        AVStream* stream = nullptr;
        Codec codec;
        Resampler resampler;
        int resamplerRate = 0, resamplerChannels = 0;
        AudioFifo fifo;
        int64_t nextSample = -1;  // the track's sample clock: index of the next sample in the FIFO's tail
        int64_t fifoStart = 0;    // sample index of the FIFO's head
        Frame frame;
    };

    std::string path;
    AVFormatContext* output = nullptr;
    bool headerWritten = false;
    bool finished = false;
    AVStream* videoStream = nullptr;
    Codec video;
    Frame yuv;
    Scaler scaler;
    Frame source{av_frame_alloc()}, target{av_frame_alloc()};
    int scalerWidth = 0, scalerHeight = 0;
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    std::vector<AudioTrack> audio;
    Packet packet{av_packet_alloc()};

    ~State() {
        if (output) {
            if (headerWritten && !finished) av_write_trailer(output);
            if (output->pb) avio_closep(&output->pb);
            avformat_free_context(output);
        }
    }

    void drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) fail("encode", rc);
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int w = av_interleaved_write_frame(output, packet.get());
            if (w < 0) fail("write", w);
        }
    }

    void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        const int rc = avcodec_send_frame(codec, frame);
        if (rc < 0 && rc != AVERROR_EOF) fail("encode", rc);
        drain(codec, stream);
    }

    // Fills the frame's picture with video black (limited range).
    void fillBlack() {
        for (int y = 0; y < yuv->height; ++y) std::memset(yuv->data[0] + y * yuv->linesize[0], 16, size_t(yuv->width));
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < (yuv->height + 1) / 2; ++y)
                std::memset(yuv->data[plane] + y * yuv->linesize[plane], 128, size_t((yuv->width + 1) / 2));
    }

    void convert(const Image& image) {
        const int W = video->width, H = video->height;
        const int sw = image.width(), sh = image.height();
        int dx = 0, dy = 0, dw = W, dh = H;
        if (sw != W || sh != H) {
            // Whole and centred, with black bars; even offsets and sizes keep the chroma aligned.
            const double scale = std::min(double(W) / sw, double(H) / sh);
            dw = std::clamp(int(std::lround(sw * scale)) & ~1, 2, W);
            dh = std::clamp(int(std::lround(sh * scale)) & ~1, 2, H);
            dx = ((W - dw) / 2) & ~1;
            dy = ((H - dh) / 2) & ~1;
            fillBlack();
        }
        if (!scaler || scalerWidth != sw || scalerHeight != sh) {
            scaler.reset(sws_alloc_context());
            if (!scaler) throw MovieWriterError("no converter for the frame");
            SwsContext* c = scaler.get();
            av_opt_set_int(c, "srcw", sw, 0);
            av_opt_set_int(c, "srch", sh, 0);
            // The movie has no alpha: the fourth byte is never read, so a frame whose fourth byte
            // is padding (Image::alphaIsPadding) converts as any other.
            av_opt_set_int(c, "src_format", AV_PIX_FMT_BGR0, 0);
            av_opt_set_int(c, "dstw", dw, 0);
            av_opt_set_int(c, "dsth", dh, 0);
            av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0);
            av_opt_set_int(c, "sws_flags", (sw == dw && sh == dh) ? SWS_POINT : SWS_BILINEAR, 0);
            // The conversion is the one serial step of every frame before x264's own threads take
            // over: split into slices it stays short when the machine is busy, so the queue drains.
            av_opt_set_int(c, "threads", kConverterThreads, 0);
            if (sws_init_context(c, nullptr, nullptr) < 0) {
                scaler.reset();
                throw MovieWriterError("no converter for the frame");
            }
            // libswscale converts with BT.601 unless told: the movie is tagged BT.709, so the matrix
            // must be BT.709 too or every colour shifts.
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(c, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
            scalerWidth = sw;
            scalerHeight = sh;
        }
        // Both sides are views: the image's own pixels in, the fitted rectangle of the encoder's
        // frame out. Each holds a reference so the converter takes them as they are rather than
        // copying into buffers of its own.
        source->format = AV_PIX_FMT_BGR0;
        source->width = sw;
        source->height = sh;
        source->data[0] = const_cast<uint8_t*>(image.row(0));
        source->linesize[0] = int(image.bytesPerRow());
        source->buf[0] = av_buffer_create(source->data[0], size_t(image.bytesPerRow()) * size_t(sh), keepPixels, nullptr,
                                          AV_BUFFER_FLAG_READONLY);
        target->format = AV_PIX_FMT_YUV420P;
        target->width = dw;
        target->height = dh;
        target->data[0] = yuv->data[0] + dy * yuv->linesize[0] + dx;
        target->data[1] = yuv->data[1] + (dy / 2) * yuv->linesize[1] + dx / 2;
        target->data[2] = yuv->data[2] + (dy / 2) * yuv->linesize[2] + dx / 2;
        for (int plane = 0; plane < 3; ++plane) target->linesize[plane] = yuv->linesize[plane];
        target->buf[0] = av_buffer_ref(yuv->buf[0]);
        const int rc = source->buf[0] && target->buf[0] ? sws_scale_frame(scaler.get(), target.get(), source.get())
                                                        : AVERROR(ENOMEM);
        av_frame_unref(source.get());
        av_frame_unref(target.get());
        if (rc < 0) fail("convert", rc);
    }
};

FFmpegMovieWriter::FFmpegMovieWriter(const Configuration& c) : s_(std::make_unique<State>()) {
    quietLogging();
    State& s = *s_;
    s.path = c.path;
    if (c.video.width < 2 || c.video.height < 2 || c.video.width % 2 || c.video.height % 2)
        throw MovieWriterError("the movie's sides must be even");
    if (c.video.codec.isHEVC()) throw MovieWriterError("HEVC is not written here");
    const char* format = c.container == RecordingFileFormat::mov ? "mov" : "mp4";
    int rc = avformat_alloc_output_context2(&s.output, nullptr, format, nullptr);
    if (rc < 0 || !s.output) fail("container", rc);

    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264) throw MovieWriterError("no H.264 encoder");
    s.video.reset(avcodec_alloc_context3(x264));
    AVCodecContext* v = s.video.get();
    v->width = c.video.width;
    v->height = c.video.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = kVideoTimeBase;
    v->framerate = AVRational{c.video.fps, 1};
    v->gop_size = c.video.keyFrameInterval;
    v->bit_rate = c.video.averageBitrate;
    v->rc_max_rate = c.video.maxBitrate();
    v->rc_buffer_size = int(std::min<int64_t>(c.video.bufferSize(), INT32_MAX));
    v->profile = h264Profile(c.video.codec.profile);
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    v->thread_count = c.video.encoderThreads(int(std::thread::hardware_concurrency()));
    if (s.output->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", c.video.preset.c_str(), 0);
    av_dict_set(&options, "profile", x264ProfileName(c.video.codec.profile), 0);
    rc = avcodec_open2(v, x264, &options);
    av_dict_free(&options);
    if (rc < 0) fail("H.264 encoder", rc);
    s.videoStream = avformat_new_stream(s.output, nullptr);
    if (!s.videoStream) throw MovieWriterError("no video stream");
    s.videoStream->time_base = kVideoTimeBase;
    avcodec_parameters_from_context(s.videoStream->codecpar, v);
    s.yuv.reset(av_frame_alloc());
    s.yuv->format = AV_PIX_FMT_YUV420P;
    s.yuv->width = v->width;
    s.yuv->height = v->height;
    if ((rc = av_frame_get_buffer(s.yuv.get(), 0)) < 0) fail("frame", rc);

    for (int i = 0; i < c.audioTracks; ++i) {
        AacStream aac = addAacStream(s.output, c.audioBitrate);
        State::AudioTrack t;
        t.stream = aac.stream;
        t.codec = std::move(aac.codec);
        t.frame = std::move(aac.frame);
        t.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, kAudioRate));
        s.audio.push_back(std::move(t));
    }

    const std::string url = "file:" + c.path;
    // The index is moved to the front by reading the file back under this name.
    av_freep(&s.output->url);
    s.output->url = av_strdup(url.c_str());
    if ((rc = avio_open(&s.output->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0) fail("file", rc);
    AVDictionary* muxing = nullptr;
    av_dict_set(&muxing, "movflags", "+faststart", 0);
    rc = avformat_write_header(s.output, &muxing);
    av_dict_free(&muxing);
    if (rc < 0) {
        avio_closep(&s.output->pb);
        ::unlink(c.path.c_str());
        fail("header", rc);
    }
    s.headerWritten = true;
}

FFmpegMovieWriter::~FFmpegMovieWriter() = default;

int FFmpegMovieWriter::width() const { return s_->video->width; }
int FFmpegMovieWriter::height() const { return s_->video->height; }
int FFmpegMovieWriter::profile() const { return s_->video->profile; }

void FFmpegMovieWriter::writeVideo(const Image& frame, int64_t ptsNanoseconds) {
    State& s = *s_;
    if (s.finished || frame.isNull()) return;
    const int rc = av_frame_make_writable(s.yuv.get());
    if (rc < 0) fail("frame", rc);
    s.convert(frame);
    int64_t pts = toTimeBase(ptsNanoseconds, kVideoTimeBase);
    // Two frames closer than the time base's tick still get distinct, growing times.
    if (s.lastVideoPts != AV_NOPTS_VALUE && pts <= s.lastVideoPts) pts = s.lastVideoPts + 1;
    s.lastVideoPts = pts;
    s.yuv->pts = pts;
    s.send(s.video.get(), s.videoStream, s.yuv.get());
}

void FFmpegMovieWriter::writeAudio(int track, const float* interleaved, int frames, int sampleRate, int channels,
                                   int64_t ptsNanoseconds) {
    State& s = *s_;
    if (s.finished || track < 0 || track >= int(s.audio.size()) || frames <= 0 || channels <= 0 || sampleRate <= 0)
        return;
    State::AudioTrack& t = s.audio[size_t(track)];
    if (!t.resampler || t.resamplerRate != sampleRate || t.resamplerChannels != channels) {
        AVChannelLayout in{}, out{};
        av_channel_layout_default(&in, channels);
        av_channel_layout_default(&out, 2);
        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLTP, kAudioRate, &in, AV_SAMPLE_FMT_FLT, sampleRate, 0,
                                     nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (rc < 0 || !raw) fail("resampler", rc);
        t.resampler.reset(raw);
        if ((rc = swr_init(raw)) < 0) fail("resampler", rc);
        t.resamplerRate = sampleRate;
        t.resamplerChannels = channels;
    }
    const int capacity = int(swr_get_out_samples(t.resampler.get(), frames)) + 32;
    std::vector<float> left(static_cast<size_t>(capacity)), right(static_cast<size_t>(capacity));
    uint8_t* out[2] = {reinterpret_cast<uint8_t*>(left.data()), reinterpret_cast<uint8_t*>(right.data())};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(interleaved)};
    const int converted = swr_convert(t.resampler.get(), out, capacity, in, frames);
    if (converted < 0) fail("resample", converted);

    const int64_t at = av_rescale(ptsNanoseconds, kAudioRate, 1000000000);
    int skip = 0;
    if (t.nextSample < 0) {
        t.nextSample = std::max<int64_t>(at, 0);
        t.fifoStart = t.nextSample;
    } else if (at > t.nextSample + 480) {
        // A gap of more than 10 ms (a source that stalled) is held as silence, so what follows
        // stays in step with the picture.
        const int64_t gap = std::min<int64_t>(at - t.nextSample, kAudioRate * 10);
        std::vector<float> silence(size_t(gap), 0.0f);
        void* planes[2] = {silence.data(), silence.data()};
        av_audio_fifo_write(t.fifo.get(), planes, int(gap));
        t.nextSample += gap;
    } else if (at < t.nextSample - 480) {
        skip = int(std::min<int64_t>(t.nextSample - at, converted));  // an overlap is cut
    }
    if (converted > skip) {
        void* planes[2] = {left.data() + skip, right.data() + skip};
        av_audio_fifo_write(t.fifo.get(), planes, converted - skip);
        t.nextSample += converted - skip;
    }
    const int frameSize = t.frame->nb_samples;
    while (av_audio_fifo_size(t.fifo.get()) >= frameSize) {
        int rc = av_frame_make_writable(t.frame.get());
        if (rc < 0) fail("audio frame", rc);
        av_audio_fifo_read(t.fifo.get(), reinterpret_cast<void**>(t.frame->data), frameSize);
        t.frame->pts = t.fifoStart;
        t.fifoStart += frameSize;
        s.send(t.codec.get(), t.stream, t.frame.get());
    }
}

void FFmpegMovieWriter::finish() {
    State& s = *s_;
    if (s.finished) return;
    for (auto& t : s.audio) {
        const int rest = av_audio_fifo_size(t.fifo.get());
        if (rest > 0) {
            Frame last(av_frame_alloc());
            last->format = AV_SAMPLE_FMT_FLTP;
            last->sample_rate = kAudioRate;
            av_channel_layout_default(&last->ch_layout, 2);
            last->nb_samples = rest;
            int rc = av_frame_get_buffer(last.get(), 0);
            if (rc < 0) fail("audio frame", rc);
            av_audio_fifo_read(t.fifo.get(), reinterpret_cast<void**>(last->data), rest);
            last->pts = t.fifoStart;
            t.fifoStart += rest;
            s.send(t.codec.get(), t.stream, last.get());
        }
        s.send(t.codec.get(), t.stream, nullptr);
    }
    s.send(s.video.get(), s.videoStream, nullptr);
    const int rc = av_write_trailer(s.output);
    s.finished = true;
    if (rc < 0) fail("index", rc);
    if (s.output->pb) {
        avio_closep(&s.output->pb);
    }
}

}  // namespace capture::platform
