#include "Platform/FFmpeg/FFmpegAudioMixdown.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <limits>
#include <vector>

#include "Platform/FFmpeg/FFmpegAac.h"
#include "Platform/FFmpeg/FFmpegHandles.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::platform::FFmpegAudioMixdown {

using namespace ffmpeg;

namespace {

constexpr int kRate = 48000;

[[noreturn]] void fail(const std::string& what, int code) { throw MovieWriterError(what + ": " + errorText(code), code); }

Input open(const std::string& path) {
    Input input;
    if (const int rc = openLocalMovie(path, "mov,mp4,m4a,3gp,3g2,mj2", input); rc < 0) fail("open", rc);
    return input;
}

// An output file that is removed again unless it was completed.
struct Output {
    std::string path;
    AVFormatContext* context = nullptr;
    bool complete = false;
    Output(const std::string& p, const char* format) : path(p) {
        int rc = avformat_alloc_output_context2(&context, nullptr, format, nullptr);
        if (rc < 0 || !context) fail("container", rc);
    }
    void openFile(AVDictionary** options) {
        const std::string url = "file:" + path;
        // A moved index is written by reading the file back under this name.
        av_freep(&context->url);
        context->url = av_strdup(url.c_str());
        int rc = avio_open(&context->pb, url.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) fail("file", rc);
        rc = avformat_write_header(context, options);
        if (rc < 0) fail("header", rc);
    }
    void finish() {
        const int rc = av_write_trailer(context);
        if (rc < 0) fail("index", rc);
        complete = true;
    }
    ~Output() {
        if (context) {
            if (context->pb) avio_closep(&context->pb);
            avformat_free_context(context);
        }
        if (!complete) ::unlink(path.c_str());
    }
};

AVStream* copyStream(AVFormatContext* out, const AVStream* in) {
    AVStream* s = avformat_new_stream(out, nullptr);
    if (!s) throw MovieWriterError("no stream");
    int rc = avcodec_parameters_copy(s->codecpar, in->codecpar);
    if (rc < 0) fail("stream", rc);
    s->codecpar->codec_tag = 0;
    s->time_base = in->time_base;
    // A rotated recording stays rotated.
    for (int i = 0; i < in->nb_side_data; ++i) {
        const AVPacketSideData& side = in->side_data[i];
        uint8_t* copy = av_stream_new_side_data(s, side.type, side.size);
        if (copy) std::memcpy(copy, side.data, side.size);
    }
    return s;
}

void writePacket(AVFormatContext* out, AVPacket* packet, AVRational from, AVStream* to) {
    av_packet_rescale_ts(packet, from, to->time_base);
    packet->stream_index = to->index;
    packet->pos = -1;
    const int rc = av_interleaved_write_frame(out, packet);
    if (rc < 0) fail("write", rc);
}

// One source audio track on the mix's sample clock: decoded, resampled to 48 kHz stereo.
struct Track {
    int stream = -1;
    AVRational timeBase{};
    Codec decoder;
    Resampler resampler;
    std::deque<float> samples;  // interleaved stereo from sample index `start`
    int64_t start = -1;
    bool ended = false;
    int64_t end() const { return start + int64_t(samples.size() / 2); }
};

void addDecoded(Track& t, AVFrame* frame) {
    if (!t.resampler) {
        AVChannelLayout out{};
        av_channel_layout_default(&out, 2);
        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLT, kRate, &frame->ch_layout,
                                     AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&out);
        if (rc < 0 || !raw) fail("resampler", rc);
        t.resampler.reset(raw);
        if ((rc = swr_init(raw)) < 0) fail("resampler", rc);
    }
    const int capacity = int(swr_get_out_samples(t.resampler.get(), frame ? frame->nb_samples : 0)) + 32;
    std::vector<float> out(size_t(capacity) * 2);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int n = swr_convert(t.resampler.get(), planes, capacity, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                              frame ? frame->nb_samples : 0);
    if (n < 0) fail("resample", n);
    int64_t at = t.start < 0 ? 0 : t.end();
    if (t.start < 0) {
        // The first frame places the track: a track that began later starts later in the mix.
        const int64_t pts = frame && frame->pts != AV_NOPTS_VALUE ? frame->pts : 0;
        at = av_rescale_q(pts, t.timeBase, AVRational{1, kRate});
        t.start = std::max<int64_t>(at, 0);
        const int64_t cut = t.start - at;  // samples before the movie's zero (encoder priming)
        const int from = int(std::min<int64_t>(cut, n));
        t.samples.insert(t.samples.end(), out.begin() + from * 2, out.begin() + n * 2);
        return;
    }
    t.samples.insert(t.samples.end(), out.begin(), out.begin() + n * 2);
}

void decode(Track& t, AVPacket* packet, AVFrame* frame) {
    int rc = avcodec_send_packet(t.decoder.get(), packet);
    if (rc < 0 && rc != AVERROR_EOF && rc != AVERROR(EAGAIN)) fail("decode", rc);
    for (;;) {
        rc = avcodec_receive_frame(t.decoder.get(), frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        if (rc < 0) fail("decode", rc);
        addDecoded(t, frame);
        av_frame_unref(frame);
    }
}

// The mixed sound encoded in parts side by side, since one AAC encoder is the slow step of a long
// mixdown. Each part has an encoder of its own that first hears a few frames before the part and a
// few after it, so the packets it keeps for the part come out as one encoder running through would
// make them; the parts' packets are written in order. At most kParallel parts wait at a time, so
// memory stays bounded whatever the length.
class PartEncoder {
public:
    static constexpr int kPartFrames = 235;  // about 5 s
    static constexpr int kPreroll = 8;
    static constexpr int kPostroll = 2;
    static constexpr size_t kParallel = 4;

    PartEncoder(AVFormatContext* out, AVStream* stream, int64_t bitrate, int frameSize)
        : out_(out), stream_(stream), bitrate_(bitrate), frameSize_(frameSize),
          globalHeader_(out->oformat->flags & AVFMT_GLOBALHEADER) {}

    // `n` samples of each side at sample index `at`; only the last call may be short.
    void add(const float* left, const float* right, int n, int64_t at) {
        if (base_ < 0) base_ = partStart_ = at;
        left_.insert(left_.end(), left, left + n);
        right_.insert(right_.end(), right, right + n);
        const int64_t partEnd = partStart_ + int64_t(kPartFrames) * frameSize_;
        if (base_ + int64_t(left_.size()) >= partEnd + int64_t(kPostroll) * frameSize_) dispatch(partEnd, false);
    }

    void finish() {
        if (base_ >= 0) dispatch(std::numeric_limits<int64_t>::max(), true);
        while (!running_.empty()) writeFront();
    }

private:
    struct Encoded {
        std::vector<Packet> packets;
    };

    void dispatch(int64_t partEnd, bool last) {
        const int64_t from = std::max(base_, partStart_ - int64_t(kPreroll) * frameSize_);
        const size_t skip = size_t(from - base_);
        std::vector<float> left(left_.begin() + long(skip), left_.end()), right(right_.begin() + long(skip), right_.end());
        const int64_t keepFrom = first_ ? std::numeric_limits<int64_t>::min() : partStart_;
        first_ = false;
        if (running_.size() >= kParallel) writeFront();
        running_.push_back(std::async(std::launch::async, [=, left = std::move(left), right = std::move(right), this] {
            return encode(left, right, from, keepFrom, last ? std::numeric_limits<int64_t>::max() : partEnd);
        }));
        if (last) return;
        // What lies before the next part's pre-roll is never needed again.
        partStart_ = partEnd;
        const int64_t keep = partStart_ - int64_t(kPreroll) * frameSize_;
        if (keep > base_) {
            const size_t drop = size_t(keep - base_);
            left_.erase(left_.begin(), left_.begin() + long(drop));
            right_.erase(right_.begin(), right_.begin() + long(drop));
            base_ = keep;
        }
    }

    Encoded encode(const std::vector<float>& left, const std::vector<float>& right, int64_t from, int64_t keepFrom,
                   int64_t keepTo) const {
        Codec encoder = openAacEncoder(bitrate_, globalHeader_);
        Frame frame(av_frame_alloc());
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = kRate;
        av_channel_layout_default(&frame->ch_layout, 2);
        frame->nb_samples = frameSize_;
        int rc = av_frame_get_buffer(frame.get(), 0);
        if (rc < 0) fail("audio frame", rc);
        Encoded result;
        Packet packet(av_packet_alloc());
        auto drain = [&] {
            for (;;) {
                rc = avcodec_receive_packet(encoder.get(), packet.get());
                if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
                if (rc < 0) fail("encode", rc);
                if (packet->pts >= keepFrom && packet->pts < keepTo) {
                    result.packets.emplace_back(av_packet_alloc());
                    av_packet_move_ref(result.packets.back().get(), packet.get());
                } else {
                    av_packet_unref(packet.get());
                }
            }
        };
        const size_t total = left.size();
        for (size_t at = 0; at < total; at += size_t(frameSize_)) {
            const int n = int(std::min<size_t>(size_t(frameSize_), total - at));
            if ((rc = av_frame_make_writable(frame.get())) < 0) fail("audio frame", rc);
            frame->nb_samples = n;
            std::copy_n(left.data() + at, n, reinterpret_cast<float*>(frame->data[0]));
            std::copy_n(right.data() + at, n, reinterpret_cast<float*>(frame->data[1]));
            frame->pts = from + int64_t(at);
            if ((rc = avcodec_send_frame(encoder.get(), frame.get())) < 0) fail("encode", rc);
            drain();
        }
        if ((rc = avcodec_send_frame(encoder.get(), nullptr)) < 0) fail("encode", rc);
        drain();
        return result;
    }

    void writeFront() {
        Encoded encoded = running_.front().get();  // rethrows a part's failure
        running_.pop_front();
        for (Packet& p : encoded.packets) writePacket(out_, p.get(), AVRational{1, kRate}, stream_);
    }

    AVFormatContext* out_;
    AVStream* stream_;
    int64_t bitrate_;
    int frameSize_;
    bool globalHeader_;
    int64_t base_ = -1;       // sample index of left_[0]
    int64_t partStart_ = -1;  // first sample of the part being gathered
    bool first_ = true;
    std::vector<float> left_, right_;
    std::deque<std::future<Encoded>> running_;
};

struct Mixer {
    Frame frame;
    std::unique_ptr<PartEncoder> encoder;
    int64_t position = 0;  // next mixed sample index
    float gain = 1;

    // Mixes whatever every track that is still going has delivered; with `all`, to the end.
    void mix(std::vector<Track>& tracks, bool all) {
        int64_t limit = std::numeric_limits<int64_t>::max();
        int64_t longest = 0;
        bool waiting = false;
        for (const Track& t : tracks) {
            if (t.start >= 0) longest = std::max(longest, t.end());
            if (t.ended) continue;
            if (t.start < 0)
                waiting = true;
            else
                limit = std::min(limit, t.end());
        }
        // A track that has delivered nothing yet holds the mix back by ten seconds at most, so a
        // silent input never makes the others pile up for the whole movie.
        if (waiting) limit = limit == std::numeric_limits<int64_t>::max() ? position : std::max(position, limit - 10 * kRate);
        if (all || limit == std::numeric_limits<int64_t>::max()) limit = longest;
        const int frameSize = frame->nb_samples;
        while (limit - position >= frameSize || (all && limit > position)) {
            const int n = int(std::min<int64_t>(frameSize, limit - position));
            int rc = av_frame_make_writable(frame.get());
            if (rc < 0) fail("audio frame", rc);
            frame->nb_samples = n;
            auto* left = reinterpret_cast<float*>(frame->data[0]);
            auto* right = reinterpret_cast<float*>(frame->data[1]);
            std::fill(left, left + n, 0.0f);
            std::fill(right, right + n, 0.0f);
            for (Track& t : tracks) {
                if (t.start < 0) continue;
                for (int i = 0; i < n; ++i) {
                    const int64_t index = position + i - t.start;
                    if (index < 0 || index >= int64_t(t.samples.size() / 2)) continue;
                    left[i] += gain * t.samples[size_t(index) * 2];
                    right[i] += gain * t.samples[size_t(index) * 2 + 1];
                }
                // What lies before the next mixed sample is never read again.
                const int64_t used = std::min<int64_t>(position + n - t.start, int64_t(t.samples.size() / 2));
                if (used > 0) {
                    t.samples.erase(t.samples.begin(), t.samples.begin() + used * 2);
                    t.start += used;
                }
            }
            encoder->add(left, right, n, position);
            position += n;
            frame->nb_samples = frameSize;
        }
    }
};

}  // namespace

int audioTrackCount(const std::string& movie) {
    Input input = open(movie);
    int count = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++count;
    return count;
}

bool mix(const std::string& source, const std::string& output, RecordingFileFormat container) {
    Input input = open(source);
    std::vector<Track> tracks;
    std::vector<AVStream*> videoOut(input->nb_streams, nullptr);
    std::vector<int> trackOf(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            trackOf[i] = int(tracks.size());
            Track t;
            t.stream = int(i);
            t.timeBase = input->streams[i]->time_base;
            tracks.push_back(std::move(t));
        }
    if (tracks.size() < 2) return false;

    Output out(output, container == RecordingFileFormat::mov ? "mov" : "mp4");
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) videoOut[i] = copyStream(out.context, input->streams[i]);
    for (Track& t : tracks) {
        const AVCodecParameters* par = input->streams[size_t(t.stream)]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) throw MovieWriterError("no decoder for an audio track");
        t.decoder.reset(avcodec_alloc_context3(codec));
        int rc = avcodec_parameters_to_context(t.decoder.get(), par);
        if (rc < 0) fail("decoder", rc);
        t.decoder->pkt_timebase = t.timeBase;
        if ((rc = avcodec_open2(t.decoder.get(), codec, nullptr)) < 0) fail("decoder", rc);
    }

    Mixer mixer;
    mixer.gain = 1.0f / float(tracks.size());
    AacStream aac = addAacStream(out.context, RecordingEncoding::mixedAudioBitrate);
    mixer.frame = std::move(aac.frame);
    mixer.encoder = std::make_unique<PartEncoder>(out.context, aac.stream, RecordingEncoding::mixedAudioBitrate,
                                                  mixer.frame->nb_samples);
    int rc = 0;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    out.openFile(&options);
    av_dict_free(&options);

    Packet packet(av_packet_alloc());
    Frame decoded(av_frame_alloc());
    while ((rc = av_read_frame(input.get(), packet.get())) >= 0) {
        const unsigned index = unsigned(packet->stream_index);
        if (index < videoOut.size() && videoOut[index]) {
            writePacket(out.context, packet.get(), input->streams[index]->time_base, videoOut[index]);
        } else if (index < trackOf.size() && trackOf[index] >= 0) {
            decode(tracks[size_t(trackOf[index])], packet.get(), decoded.get());
            mixer.mix(tracks, false);
        }
        av_packet_unref(packet.get());
    }
    if (rc != AVERROR_EOF) fail("read", rc);
    for (Track& t : tracks) {
        decode(t, nullptr, decoded.get());
        if (t.resampler && t.start >= 0) addDecoded(t, nullptr);
        t.ended = true;
    }
    mixer.mix(tracks, true);
    mixer.encoder->finish();
    out.finish();
    return true;
}

bool keepSeparateTracks(const std::string& source, const std::string& destination) {
    Input input = open(source);
    std::vector<AVStream*> map(input->nb_streams, nullptr);
    bool any = false;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) any = true;
    if (!any) return false;
    ::unlink(destination.c_str());
    Output out(destination, "mov");
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) map[i] = copyStream(out.context, input->streams[i]);
    out.openFile(nullptr);
    Packet packet(av_packet_alloc());
    int rc;
    while ((rc = av_read_frame(input.get(), packet.get())) >= 0) {
        const unsigned index = unsigned(packet->stream_index);
        if (index < map.size() && map[index]) writePacket(out.context, packet.get(), input->streams[index]->time_base, map[index]);
        av_packet_unref(packet.get());
    }
    if (rc != AVERROR_EOF) fail("read", rc);
    out.finish();
    return true;
}

}  // namespace capture::platform::FFmpegAudioMixdown
