#include "Platform/FFmpeg/FFmpegAudioRange.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/FFmpeg/FFmpegHandles.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::platform {

using namespace ffmpeg;

namespace {

constexpr const char* kMovieFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi";

[[noreturn]] void fail(const std::string& what, int code) { throw MovieWriterError(what + ": " + errorText(code), code); }

}  // namespace

struct FFmpegAudioRange::State {
    Input input;
    int stream = -1;
    AVRational timeBase{};
    double start = 0;
    int64_t length = 0;
    int64_t delivered = 0;   // frames handed out so far
    int64_t placed = -1;     // frames of the stretch decoded so far (head of `buffer` excluded); -1 before the first
    std::vector<float> buffer;  // interleaved stereo waiting to be read
    size_t readAt = 0;          // in floats
    Codec decoder;
    Resampler resampler;
    Packet packet{av_packet_alloc()};
    Frame frame{av_frame_alloc()};
    bool ended = false;

    size_t waiting() const { return (buffer.size() - readAt) / 2; }

    void append(const AVFrame* f) {
        if (!resampler) {
            AVChannelLayout out{};
            av_channel_layout_default(&out, 2);
            SwrContext* raw = nullptr;
            int rc = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLT, kSampleRate, const_cast<AVChannelLayout*>(&f->ch_layout),
                                         AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&out);
            if (rc < 0 || !raw) fail("resampler", rc);
            resampler.reset(raw);
            if ((rc = swr_init(raw)) < 0) fail("resampler", rc);
        }
        const int capacity = int(swr_get_out_samples(resampler.get(), f ? f->nb_samples : 0)) + 32;
        std::vector<float> out(size_t(capacity) * 2);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int n = swr_convert(resampler.get(), planes, capacity,
                                  f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, f ? f->nb_samples : 0);
        if (n < 0) fail("resample", n);
        int from = 0;
        if (placed < 0) {
            // The first frame places the stretch: one that begins late is preceded by silence, and
            // what lies before the start (decoding begins at the packet before it) is cut.
            const int64_t pts = f && f->pts != AV_NOPTS_VALUE ? f->pts : 0;
            const auto at = int64_t(std::llround((double(pts) * av_q2d(timeBase) - start) * kSampleRate));
            placed = 0;
            if (at > 0) {
                const int64_t gap = std::min(at, length);
                buffer.insert(buffer.end(), size_t(gap) * 2, 0.0f);
                placed = gap;
            } else {
                from = int(std::min<int64_t>(-at, n));
            }
        }
        const int64_t keep = std::clamp<int64_t>(std::min<int64_t>(n - from, length - placed), 0, n);
        buffer.insert(buffer.end(), out.begin() + from * 2, out.begin() + (from + keep) * 2);
        placed += keep;
        if (placed >= length) ended = true;
    }

    void decodeMore() {
        while (!ended && waiting() == 0) {
            int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == 0) {
                append(frame.get());
                av_frame_unref(frame.get());
                continue;
            }
            if (rc == AVERROR_EOF) {
                if (resampler && placed >= 0) append(nullptr);
                ended = true;
                break;
            }
            if (rc != AVERROR(EAGAIN)) fail("decode", rc);
            rc = av_read_frame(input.get(), packet.get());
            if (rc == AVERROR_EOF) {
                avcodec_send_packet(decoder.get(), nullptr);
                continue;
            }
            if (rc < 0) fail("read", rc);
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(decoder.get(), packet.get());
                // A damaged packet is skipped, as a player would; the clock stays on the samples.
                if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) fail("decode", sent);
            }
            av_packet_unref(packet.get());
        }
    }
};

FFmpegAudioRange::FFmpegAudioRange(const std::string& path, int stream, double startSeconds, double durationSeconds)
    : s_(std::make_unique<State>()) {
    State& s = *s_;
    if (const int rc = openLocalMovie(path, kMovieFormats, s.input); rc < 0) fail("open", rc);
    if (stream < 0 || stream >= int(s.input->nb_streams) ||
        s.input->streams[stream]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        throw MovieWriterError("no such audio stream");
    AVStream* st = s.input->streams[stream];
    s.stream = stream;
    s.timeBase = st->time_base;
    s.start = std::isfinite(startSeconds) ? startSeconds : 0;
    s.length = std::isfinite(durationSeconds) && durationSeconds > 0 ? std::llround(durationSeconds * kSampleRate) : 0;
    for (unsigned i = 0; i < s.input->nb_streams; ++i)
        if (int(i) != stream) s.input->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw MovieWriterError("no decoder for the audio track");
    s.decoder.reset(avcodec_alloc_context3(codec));
    if (!s.decoder) throw MovieWriterError("no decoder for the audio track");
    int rc = avcodec_parameters_to_context(s.decoder.get(), st->codecpar);
    if (rc < 0) fail("decoder", rc);
    s.decoder->pkt_timebase = st->time_base;
    if ((rc = avcodec_open2(s.decoder.get(), codec, nullptr)) < 0) fail("decoder", rc);
    const double first = st->start_time != AV_NOPTS_VALUE ? double(st->start_time) * av_q2d(st->time_base) : 0;
    if (s.start > first + 0.05) {
        const auto ts = int64_t(std::floor(s.start / av_q2d(st->time_base)));
        if (av_seek_frame(s.input.get(), stream, ts, AVSEEK_FLAG_BACKWARD) >= 0) avcodec_flush_buffers(s.decoder.get());
    }
    if (s.length == 0) s.ended = true;
}

FFmpegAudioRange::~FFmpegAudioRange() = default;

int64_t FFmpegAudioRange::length() const { return s_->length; }

int FFmpegAudioRange::read(float* out, int frames) {
    State& s = *s_;
    int written = 0;
    while (written < frames && s.delivered < s.length) {
        s.decodeMore();
        const size_t available = s.waiting();
        if (available == 0) {
            // The stream ended before the stretch did: silence to its end.
            const auto n = int(std::min<int64_t>(frames - written, s.length - s.delivered));
            std::fill(out + written * 2, out + (written + n) * 2, 0.0f);
            written += n;
            s.delivered += n;
            continue;
        }
        const int n = int(std::min<size_t>(available, size_t(std::min<int64_t>(frames - written, s.length - s.delivered))));
        std::copy(s.buffer.begin() + std::ptrdiff_t(s.readAt), s.buffer.begin() + std::ptrdiff_t(s.readAt + size_t(n) * 2),
                  out + written * 2);
        s.readAt += size_t(n) * 2;
        written += n;
        s.delivered += n;
        if (s.readAt == s.buffer.size()) {
            s.buffer.clear();
            s.readAt = 0;
        }
    }
    return written;
}

}  // namespace capture::platform
