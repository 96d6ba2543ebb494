#include "Platform/FFmpeg/PreviewDecoder.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <deque>

#include "CaptureCore/Files/Codecs/ExifMetadata.h"
#include "Platform/FFmpeg/FFmpegBGRA.h"
#include "Platform/FFmpeg/FFmpegHandles.h"
#include "Platform/FFmpeg/VideoSource.h"

namespace capture::platform {

using namespace ffmpeg;

namespace {

constexpr const char* kMovieFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi";

constexpr int kDecoderThreads = 4;

double frameSeconds(const AVFrame* f, AVRational base) {
    const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    return pts == AV_NOPTS_VALUE ? 0 : double(pts) * av_q2d(base);
}

// Opens `path`, checks that `streamIndex` is of `type` and opens its decoder.
void openStream(const std::string& path, int streamIndex, AVMediaType type, Input& input, Codec& decoder,
                bool frameThreads) {
    if (const int rc = openLocalMovie(path, kMovieFormats, input); rc < 0) throw MovieReadError(failureText(rc), rc);
    if (streamIndex < 0 || unsigned(streamIndex) >= input->nb_streams ||
        input->streams[streamIndex]->codecpar->codec_type != type)
        throw MovieReadError("no such stream");
    const AVStream* st = input->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw MovieReadError("no decoder", AVERROR_DECODER_NOT_FOUND);
    decoder.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), st->codecpar);
    // Frame threads give the throughput fast playback needs; slices alone would not reach it. Each
    // frame thread holds pictures of its own (tens of megabytes at 4K), so they are counted rather
    // than one per processor.
    decoder->thread_count = kDecoderThreads;
    decoder->thread_type = frameThreads ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
    if (const int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0) throw MovieReadError(errorText(rc), rc);
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (int(i) != streamIndex) input->streams[i]->discard = AVDISCARD_ALL;
}

}  // namespace

// ---------------------------------------------------------------- video

struct PreviewVideoDecoder::State {
    Input input;
    Codec decoder;
    int stream = -1;
    int rotation = 0;
    AVRational base{};
    double nominalFrame = 1.0 / 30;
    Packet packet{av_packet_alloc()};
    Frame current{av_frame_alloc()}, ahead{av_frame_alloc()};
    bool haveCurrent = false, haveAhead = false, draining = false;
    Scaler scaler;
    int scalerFormat = -1, scalerW = 0, scalerH = 0, outW = 0, outH = 0;
    BGRAFrames converted;

    // Packets an exact seek read ahead, fed before the file's next ones. Of those shown before
    // `skipBefore` (stream time), the decoder drops the ones no other frame refers to: they are
    // neither the target nor needed to decode it.
    std::deque<Packet> pending;
    int64_t skipBefore = AV_NOPTS_VALUE;

    bool decode(AVFrame* into) {
        while (!pending.empty()) {
            const int rc = avcodec_receive_frame(decoder.get(), into);
            if (rc == 0) return true;
            if (rc != AVERROR(EAGAIN)) return false;
            AVPacket* p = pending.front().get();
            decoder->skip_frame =
                skipBefore != AV_NOPTS_VALUE && p->pts < skipBefore ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            avcodec_send_packet(decoder.get(), p);
            pending.pop_front();
        }
        decoder->skip_frame = AVDISCARD_DEFAULT;
        return decodeNextFrame(input.get(), decoder.get(), stream, packet.get(), into, draining);
    }

    void reposition(double seconds) {
        const int64_t ts = int64_t(std::floor(seconds / av_q2d(base)));
        av_seek_frame(input.get(), stream, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(decoder.get());
        draining = false;
        haveCurrent = haveAhead = false;
        pending.clear();
        skipBefore = AV_NOPTS_VALUE;
    }

    // Reads the packets from the key frame on until none later can be shown at or before
    // `seconds` (decode times only grow and a frame is never shown before it is decoded), and
    // learns the time of the frame that covers it. Only when every packet carries both times;
    // otherwise nothing is skipped.
    void scanTo(double seconds) {
        const int64_t limit = int64_t(std::floor((seconds + 1e-6) / av_q2d(base)));
        int64_t target = AV_NOPTS_VALUE;
        bool timed = true;
        while (av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index != stream) {
                av_packet_unref(packet.get());
                continue;
            }
            const int64_t pts = packet->pts, dts = packet->dts;
            pending.emplace_back(av_packet_alloc());
            av_packet_move_ref(pending.back().get(), packet.get());
            if (pts == AV_NOPTS_VALUE || dts == AV_NOPTS_VALUE) timed = false;
            if (!timed) break;
            if (pts <= limit && (target == AV_NOPTS_VALUE || pts > target)) target = pts;
            if (dts > limit) break;
        }
        skipBefore = timed ? target : AV_NOPTS_VALUE;
    }
};

PreviewVideoDecoder::PreviewVideoDecoder(const std::string& path, int streamIndex, int rotation)
    : s_(std::make_unique<State>()) {
    openStream(path, streamIndex, AVMEDIA_TYPE_VIDEO, s_->input, s_->decoder, true);
    s_->stream = streamIndex;
    s_->rotation = rotation;
    const AVStream* st = s_->input->streams[streamIndex];
    s_->base = st->time_base;
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) s_->nominalFrame = av_q2d(av_inv_q(rate));
}

PreviewVideoDecoder::~PreviewVideoDecoder() = default;

Size PreviewVideoDecoder::displaySize() const {
    const AVCodecParameters* p = s_->input->streams[s_->stream]->codecpar;
    const bool turned = s_->rotation == 90 || s_->rotation == 270;
    return turned ? Size{double(p->height), double(p->width)} : Size{double(p->width), double(p->height)};
}

bool PreviewVideoDecoder::next() {
    State& s = *s_;
    if (s.haveAhead) {
        std::swap(s.current, s.ahead);
        s.haveAhead = false;
        s.haveCurrent = true;
        return true;
    }
    if (!s.decode(s.ahead.get())) return false;  // the last frame stays current
    std::swap(s.current, s.ahead);
    s.haveCurrent = true;
    return true;
}

bool PreviewVideoDecoder::hasFrame() const { return s_->haveCurrent; }

double PreviewVideoDecoder::frameTime() const { return s_->haveCurrent ? frameSeconds(s_->current.get(), s_->base) : 0; }

double PreviewVideoDecoder::frameDuration() const {
    if (s_->haveAhead) {
        const double d = frameSeconds(s_->ahead.get(), s_->base) - frameTime();
        if (d > 0) return d;
    }
    return s_->nominalFrame;
}

bool PreviewVideoDecoder::seekExact(double seconds) {
    State& s = *s_;
    // A short way forward (a frame step, a drag to the right) is decoded from where the decoder
    // stands: going back to the key frame would decode all of those frames again.
    constexpr double kForwardReach = 0.5;
    if (s.haveCurrent && seconds + 1e-6 >= frameTime() && seconds - frameTime() < kForwardReach) {
        for (;;) {
            if (!s.haveAhead && !(s.haveAhead = s.decode(s.ahead.get()))) return true;  // the last frame covers it
            if (frameSeconds(s.ahead.get(), s.base) > seconds + 1e-6) return true;
            std::swap(s.current, s.ahead);
            s.haveAhead = false;
        }
    }
    s.reposition(seconds);
    s.scanTo(seconds);
    // The last frame starting at or before the target covers it; the one after is kept for next().
    while (s.decode(s.ahead.get())) {
        const double t = frameSeconds(s.ahead.get(), s.base);
        if (t <= seconds + 1e-6 || !s.haveCurrent) {
            std::swap(s.current, s.ahead);
            s.haveCurrent = true;
            if (t <= seconds + 1e-6) continue;
            return true;  // the target lies before the first frame
        }
        s.haveAhead = true;
        return true;
    }
    return s.haveCurrent;
}

bool PreviewVideoDecoder::seekNear(double seconds, double tolerance) {
    State& s = *s_;
    s.reposition(seconds - tolerance);
    // Decoded aside: a failing decode empties the frame it was given, and the current one must
    // stay whole while it counts as current.
    while (s.decode(s.ahead.get())) {
        std::swap(s.current, s.ahead);
        s.haveCurrent = true;
        if (frameSeconds(s.current.get(), s.base) >= seconds - tolerance) return true;
    }
    return s.haveCurrent;
}

Image PreviewVideoDecoder::convert(Size maximum) {
    State& s = *s_;
    if (!s.haveCurrent) return {};
    const AVFrame* f = s.current.get();
    // A damaged stream can decode to a picture of no size or of a format swscale does not know:
    // no picture rather than a converter built for it.
    if (f->width <= 0 || f->height <= 0 || f->format < 0 || !sws_isSupportedInput(AVPixelFormat(f->format)))
        return {};
    const bool turned = s.rotation == 90 || s.rotation == 270;
    // Fit the upright picture inside the maximum, then scale the stored one to match.
    const double uw = turned ? f->height : f->width, uh = turned ? f->width : f->height;
    const double k = std::min({1.0, maximum.width / uw, maximum.height / uh});
    const int w = std::max(1, int(std::lround((turned ? uh : uw) * k)));
    const int h = std::max(1, int(std::lround((turned ? uw : uh) * k)));
    if (!s.scaler || s.scalerFormat != f->format || s.scalerW != f->width || s.scalerH != f->height || s.outW != w ||
        s.outH != h) {
        s.scaler.reset(sws_getContext(f->width, f->height, AVPixelFormat(f->format), w, h, AV_PIX_FMT_BGRA,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!s.scaler) return {};
        const int space =
            f->colorspace == AVCOL_SPC_BT470BG || f->colorspace == AVCOL_SPC_SMPTE170M ? SWS_CS_ITU601 : SWS_CS_ITU709;
        const int* coefficients = sws_getCoefficients(space);
        sws_setColorspaceDetails(s.scaler.get(), coefficients, f->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0,
                                 1 << 16, 1 << 16);
        s.scalerFormat = f->format;
        s.scalerW = f->width;
        s.scalerH = f->height;
        s.outW = w;
        s.outH = h;
    }
    ImageBuffer buffer = s.converted.scale(s.scaler.get(), f, w, h, true);  // a movie frame is opaque
    if (buffer.width() == 0) return {};
    if (s.rotation != 0) buffer = ExifMetadata::oriented(std::move(buffer), orientationFor(s.rotation));
    return Image(std::move(buffer));
}

// ---------------------------------------------------------------- audio

struct PreviewAudioDecoder::State {
    Input input;
    Codec decoder;
    int stream = -1;
    AVRational base{};
    Packet packet{av_packet_alloc()};
    Frame frame{av_frame_alloc()};
    Resampler resampler;
    bool draining = false, ended = false;
    double dropUntil = -1;          // seconds: samples before it are skipped after a seek
    std::vector<float> spill;       // converted but not yet read
    size_t spillAt = 0;

    void makeResampler() {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* raw = nullptr;
        swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, kSampleRate, &decoder->ch_layout, decoder->sample_fmt,
                            decoder->sample_rate, 0, nullptr);
        resampler.reset(raw);
        if (!raw || swr_init(raw) < 0) throw MovieReadError("no resampler for the sound");
    }

    // Converts one more decoded frame into `spill`; false at the end.
    bool decodeMore() {
        while (decodeNextFrame(input.get(), decoder.get(), stream, packet.get(), frame.get(), draining)) {
            const double start = frameSeconds(frame.get(), base);
            const int capacity = int(swr_get_out_samples(resampler.get(), frame->nb_samples)) + 16;
            std::vector<float> out(size_t(capacity) * 2);
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
            const int got = swr_convert(resampler.get(), planes, capacity,
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
            if (got <= 0) continue;
            int64_t skip = 0;
            if (dropUntil >= 0) {
                skip = std::clamp<int64_t>(int64_t(std::llround((dropUntil - start) * kSampleRate)), 0, got);
                if (skip < got) dropUntil = -1;
            }
            spill.insert(spill.end(), out.begin() + skip * 2, out.begin() + int64_t(got) * 2);
            return true;
        }
        return false;
    }
};

PreviewAudioDecoder::PreviewAudioDecoder(const std::string& path, int streamIndex) : s_(std::make_unique<State>()) {
    openStream(path, streamIndex, AVMEDIA_TYPE_AUDIO, s_->input, s_->decoder, false);
    s_->stream = streamIndex;
    s_->base = s_->input->streams[streamIndex]->time_base;
    s_->makeResampler();
}

PreviewAudioDecoder::~PreviewAudioDecoder() = default;

void PreviewAudioDecoder::seek(double seconds) {
    State& s = *s_;
    av_seek_frame(s.input.get(), s.stream, int64_t(std::floor(std::max(0.0, seconds - 0.1) / av_q2d(s.base))),
                  AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(s.decoder.get());
    s.makeResampler();
    s.draining = false;
    s.spill.clear();
    s.spillAt = 0;
    s.dropUntil = seconds;
}

int64_t PreviewAudioDecoder::read(std::vector<float>& out, int64_t frames) {
    State& s = *s_;
    int64_t done = 0;
    while (done < frames) {
        const int64_t available = int64_t(s.spill.size() - s.spillAt) / 2;
        if (available == 0) {
            s.spill.clear();
            s.spillAt = 0;
            if (!s.decodeMore()) break;
            continue;
        }
        const int64_t take = std::min(available, frames - done);
        out.insert(out.end(), s.spill.begin() + int64_t(s.spillAt), s.spill.begin() + int64_t(s.spillAt) + take * 2);
        s.spillAt += size_t(take) * 2;
        done += take;
    }
    return done;
}

// ---------------------------------------------------------------- tempo

struct GraphFreer {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};

struct AudioTempo::State {
    std::unique_ptr<AVFilterGraph, GraphFreer> graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    Frame in{av_frame_alloc()}, out{av_frame_alloc()};
    int64_t pts = 0;
};

AudioTempo::AudioTempo(double rate) : s_(std::make_unique<State>()), rate_(std::clamp(rate, 0.25, 4.0)) {
    if (std::fabs(rate_ - 1) < 1e-9) return;  // nothing to stretch
    s_->graph.reset(avfilter_graph_alloc());
    AVFilterGraph* g = s_->graph.get();
    char args[160];
    snprintf(args, sizeof args, "sample_rate=%d:sample_fmt=flt:channel_layout=stereo:time_base=1/%d",
             PreviewAudioDecoder::kSampleRate, PreviewAudioDecoder::kSampleRate);
    if (avfilter_graph_create_filter(&s_->source, avfilter_get_by_name("abuffer"), "in", args, nullptr, g) < 0 ||
        avfilter_graph_create_filter(&s_->sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, g) < 0)
        throw MovieReadError("no tempo filter");
    // One atempo stage reaches 0.5 … 100; slower rates take two halves of the way each.
    std::string chain;
    if (rate_ < 0.5) {
        const double each = std::sqrt(rate_);
        chain = "atempo=" + std::to_string(each) + ",atempo=" + std::to_string(each);
    } else {
        chain = "atempo=" + std::to_string(rate_);
    }
    chain += ",aformat=sample_fmts=flt:channel_layouts=stereo";
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = s_->source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = s_->sink;
    const int rc = avfilter_graph_parse_ptr(g, chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (rc < 0 || avfilter_graph_config(g, nullptr) < 0) throw MovieReadError("no tempo filter");
}

AudioTempo::~AudioTempo() = default;

void AudioTempo::process(const float* samples, int64_t frames, std::vector<float>& out) {
    if (!s_->graph) {
        out.insert(out.end(), samples, samples + frames * 2);
        return;
    }
    AVFrame* in = s_->in.get();
    av_frame_unref(in);
    in->format = AV_SAMPLE_FMT_FLT;
    in->sample_rate = PreviewAudioDecoder::kSampleRate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&in->ch_layout, &stereo);
    in->nb_samples = int(frames);
    in->pts = s_->pts;
    s_->pts += frames;
    if (av_frame_get_buffer(in, 0) < 0) return;
    std::copy(samples, samples + frames * 2, reinterpret_cast<float*>(in->data[0]));
    if (av_buffersrc_add_frame(s_->source, in) < 0) return;
    AVFrame* o = s_->out.get();
    while (av_buffersink_get_frame(s_->sink, o) >= 0) {
        const float* data = reinterpret_cast<const float*>(o->data[0]);
        out.insert(out.end(), data, data + int64_t(o->nb_samples) * 2);
        av_frame_unref(o);
    }
}

}  // namespace capture::platform
