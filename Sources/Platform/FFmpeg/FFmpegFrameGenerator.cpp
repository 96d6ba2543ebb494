#include "Platform/FFmpeg/FFmpegFrameGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Platform/FFmpeg/FFmpegBGRA.h"
#include "Platform/FFmpeg/FFmpegHandles.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::platform {

using namespace ffmpeg;

namespace {
constexpr int64_t kDecoderPictureBytes = int64_t(64) << 20;
}

struct FFmpegFrameGenerator::State {
    Input input;
    int stream = -1;
    AVRational timeBase{};
    double startTime = 0;
    Codec decoder;
    Packet packet{av_packet_alloc()};
    Frame current{av_frame_alloc()}, next{av_frame_alloc()};
    double currentTime = -1, nextTime = -1;
    bool haveCurrent = false, haveNext = false, ended = false, draining = false;
    int outW = 0, outH = 0;
    Scaler scaler;
    int scalerFormat = -1, scalerWidth = 0, scalerHeight = 0;
    BGRAFrames converted;

    double seconds(const AVFrame* f) const {
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        return pts == AV_NOPTS_VALUE ? 0 : double(pts) * av_q2d(timeBase) - startTime;
    }

    // Decodes the next frame into `next`; false at the end of the movie.
    bool decodeNext() {
        if (!decodeNextFrame(input.get(), decoder.get(), stream, packet.get(), next.get(), draining)) return false;
        nextTime = seconds(next.get());
        return true;
    }

    void advance() {
        std::swap(current, next);
        currentTime = nextTime;
        haveCurrent = true;
        haveNext = decodeNext();
    }

    Image convert(const AVFrame* f) {
        if (f->width <= 0 || f->height <= 0 || f->format < 0 || !sws_isSupportedInput(AVPixelFormat(f->format)))
            throw MovieWriterError("a movie frame of no size or of an unknown format");
        if (!scaler || scalerFormat != f->format || scalerWidth != f->width || scalerHeight != f->height) {
            scaler.reset(sws_getContext(f->width, f->height, AVPixelFormat(f->format), outW, outH, AV_PIX_FMT_BGRA,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scaler) throw MovieWriterError("no converter for the movie's frames");
            const int space = f->colorspace == AVCOL_SPC_BT470BG || f->colorspace == AVCOL_SPC_SMPTE170M ? SWS_CS_ITU601
                                                                                                          : SWS_CS_ITU709;
            const int* coefficients = sws_getCoefficients(space);
            sws_setColorspaceDetails(scaler.get(), coefficients, f->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0,
                                     1 << 16, 1 << 16);
            scalerFormat = f->format;
            scalerWidth = f->width;
            scalerHeight = f->height;
        }
        std::string error;
        ImageBuffer buffer = converted.scale(scaler.get(), f, outW, outH, true, &error);  // a movie frame is opaque
        if (buffer.width() == 0) throw MovieWriterError("convert: " + error);
        return Image(std::move(buffer));
    }
};

FFmpegFrameGenerator::FFmpegFrameGenerator(const std::string& path) : s_(std::make_unique<State>()) {
    const AVFormatContext* raw = nullptr;
    if (const int rc = openLocalMovie(path, "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi", s_->input); rc < 0)
        throw MovieWriterError("open: " + errorText(rc), rc);
    raw = s_->input.get();
    int rc = 0;
    const AVCodec* codec = nullptr;
    s_->stream = av_find_best_stream(s_->input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (s_->stream < 0 || !codec) throw MovieWriterError("no video stream");
    AVStream* st = raw->streams[s_->stream];
    s_->timeBase = st->time_base;
    s_->startTime = st->start_time != AV_NOPTS_VALUE ? double(st->start_time) * av_q2d(st->time_base) : 0;
    s_->decoder.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(s_->decoder.get(), st->codecpar);
    // Each of the decoder's frame threads holds pictures of its own (some three at a time): as many
    // threads as processors cost a 1080p movie some 150 MB and a 4K one four times that. The
    // frames are sampled at a GIF's rate and quantised on other threads, so a few decoding
    // threads keep up, as many as 64 MB of pictures allow.
    {
        const int64_t picture = std::max<int64_t>(1, int64_t(st->codecpar->width) * st->codecpar->height * 3 / 2);
        s_->decoder->thread_count = int(std::clamp<int64_t>(kDecoderPictureBytes / (3 * picture), 1, 4));
    }
    if ((rc = avcodec_open2(s_->decoder.get(), codec, nullptr)) < 0) throw MovieWriterError("decoder: " + errorText(rc), rc);
    s_->outW = st->codecpar->width;
    s_->outH = st->codecpar->height;
    s_->haveNext = s_->decodeNext();
}

FFmpegFrameGenerator::~FFmpegFrameGenerator() = default;

Size FFmpegFrameGenerator::sourceSize() const {
    const AVCodecParameters* p = s_->input->streams[s_->stream]->codecpar;
    return {double(p->width), double(p->height)};
}

double FFmpegFrameGenerator::duration() const {
    const AVFormatContext* f = s_->input.get();
    return f->duration != AV_NOPTS_VALUE ? double(f->duration) / AV_TIME_BASE : 0;
}

void FFmpegFrameGenerator::setOutputSize(Size size) {
    s_->outW = std::max(1, int(std::lround(size.width)));
    s_->outH = std::max(1, int(std::lround(size.height)));
    s_->scaler.reset();
}

std::optional<Image> FFmpegFrameGenerator::frame(double seconds, double tolerance) {
    State& s = *s_;
    // Forward until the next frame lies beyond the time: the time is then between current and next.
    while (s.haveNext && (!s.haveCurrent || s.nextTime <= seconds)) s.advance();
    const double dc = s.haveCurrent ? std::fabs(s.currentTime - seconds) : INFINITY;
    const double dn = s.haveNext ? std::fabs(s.nextTime - seconds) : INFINITY;
    if (std::min(dc, dn) > tolerance) return std::nullopt;
    return s.convert(dn < dc ? s.next.get() : s.current.get());
}

}  // namespace capture::platform
