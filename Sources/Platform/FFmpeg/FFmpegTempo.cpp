#include "Platform/FFmpeg/FFmpegTempo.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstring>
#include <string>

#include "Platform/FFmpeg/FFmpegHandles.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::platform {

using namespace ffmpeg;

namespace {

constexpr int kRate = 48000;

[[noreturn]] void fail(const std::string& what, int code) { throw MovieWriterError(what + ": " + errorText(code), code); }

struct GraphFreer {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct InOutFreer {
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};

}  // namespace

std::vector<double> FFmpegTempo::stages(double speed) {
    if (!std::isfinite(speed) || !(speed > 0)) speed = 1;
    std::vector<double> out;
    // A limit keeps absurd speeds from building thousands of stages.
    while (speed < 0.5 && out.size() < 16) {
        out.push_back(0.5);
        speed /= 0.5;
    }
    while (speed > 2 && out.size() < 16) {
        out.push_back(2);
        speed /= 2;
    }
    if (std::fabs(speed - 1) > 1e-9) out.push_back(speed);
    return out;
}

struct FFmpegTempo::State {
    std::unique_ptr<AVFilterGraph, GraphFreer> graph{avfilter_graph_alloc()};
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    Frame in{av_frame_alloc()}, out{av_frame_alloc()};
    int64_t pts = 0;
    bool finished = false;

    void drain(std::vector<float>& to) {
        for (;;) {
            const int rc = av_buffersink_get_frame(sink, out.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) fail("tempo", rc);
            const auto* samples = reinterpret_cast<const float*>(out->data[0]);
            to.insert(to.end(), samples, samples + size_t(out->nb_samples) * 2);
            av_frame_unref(out.get());
        }
    }
};

FFmpegTempo::FFmpegTempo(double speed) : s_(std::make_unique<State>()) {
    State& s = *s_;
    if (!s.graph || !s.in || !s.out) throw MovieWriterError("tempo: no memory");
    AVFilterGraph* g = s.graph.get();
    g->nb_threads = 1;  // one export's sound is light; threads would only wake for nothing
    int rc = avfilter_graph_create_filter(&s.source, avfilter_get_by_name("abuffer"), "in",
                                          "sample_rate=48000:sample_fmt=flt:channel_layout=stereo:time_base=1/48000",
                                          nullptr, g);
    if (rc < 0) fail("tempo source", rc);
    rc = avfilter_graph_create_filter(&s.sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, g);
    if (rc < 0) fail("tempo sink", rc);

    std::string chain;
    for (const double factor : stages(speed)) {
        char stage[64];
        std::snprintf(stage, sizeof stage, "atempo=%.9f,", factor);
        chain += stage;
    }
    chain += "aformat=sample_fmts=flt:sample_rates=48000:channel_layouts=stereo";

    std::unique_ptr<AVFilterInOut, InOutFreer> outputs(avfilter_inout_alloc()), inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) throw MovieWriterError("tempo: no memory");
    outputs->name = av_strdup("in");
    outputs->filter_ctx = s.source;
    outputs->pad_idx = 0;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = s.sink;
    inputs->pad_idx = 0;
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    rc = avfilter_graph_parse_ptr(g, chain.c_str(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (rc < 0) fail("tempo graph", rc);
    if ((rc = avfilter_graph_config(g, nullptr)) < 0) fail("tempo graph", rc);
}

FFmpegTempo::~FFmpegTempo() = default;

void FFmpegTempo::push(const float* interleaved, int frames, std::vector<float>& out) {
    State& s = *s_;
    if (s.finished || frames <= 0) return;
    AVFrame* f = s.in.get();
    f->format = AV_SAMPLE_FMT_FLT;
    f->sample_rate = kRate;
    av_channel_layout_default(&f->ch_layout, 2);
    f->nb_samples = frames;
    int rc = av_frame_get_buffer(f, 0);
    if (rc < 0) fail("tempo frame", rc);
    std::memcpy(f->data[0], interleaved, size_t(frames) * 2 * sizeof(float));
    f->pts = s.pts;
    s.pts += frames;
    rc = av_buffersrc_add_frame_flags(s.source, f, 0);  // takes the frame's reference
    av_frame_unref(f);
    if (rc < 0) fail("tempo", rc);
    s.drain(out);
}

void FFmpegTempo::finish(std::vector<float>& out) {
    State& s = *s_;
    if (s.finished) return;
    s.finished = true;
    const int rc = av_buffersrc_add_frame_flags(s.source, nullptr, 0);
    if (rc < 0) fail("tempo", rc);
    s.drain(out);
}

}  // namespace capture::platform
