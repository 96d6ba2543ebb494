#include "Platform/FFmpeg/FFmpegVideoFrames.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>

#include "CaptureCore/Files/Codecs/ExifMetadata.h"
#include "Platform/FFmpeg/FFmpegBGRA.h"
#include "Platform/FFmpeg/FFmpegHandles.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::platform {

using namespace ffmpeg;

namespace {

constexpr const char* kMovieFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi";
// A frame stamped this close after the time asked for still counts as due: composition times are
// whole ticks of 1/600 s and stream times rarely fall exactly on them.
constexpr double kDueSlack = 1e-4;
// Converting a frame is the longest step of a converter's frame; slices keep it short on a busy
// machine.
constexpr int kConverterThreads = 2;
// Frame threads of the decoder. Each holds frames of its own (about 10 MB at 1080p); with the
// conversion on the renderer's workers, three decode ahead of x264 at 4K with room to spare (the
// decoder is an eighth of an export's work, x264 two thirds and more).
constexpr int kDecoderThreads = 3;

}  // namespace

struct FFmpegVideoFrames::Converter::State {
    int rotation = 0;
    std::shared_ptr<ImageBufferPool> pool;
    Scaler scaler;
    int scalerFormat = -1, scalerWidth = 0, scalerHeight = 0;
    BGRAFrames bgra;
};

FFmpegVideoFrames::Converter::Converter(int rotation, std::shared_ptr<ImageBufferPool> pool)
    : s_(std::make_unique<State>()) {
    s_->rotation = rotation;
    s_->pool = std::move(pool);
}

FFmpegVideoFrames::Converter::~Converter() = default;

Image FFmpegVideoFrames::Converter::convert(const AVFrame* f) {
    State& s = *s_;
    if (!f || f->width <= 0 || f->height <= 0 || f->format < 0 || !sws_isSupportedInput(AVPixelFormat(f->format)))
        throw MovieWriterError("a movie frame of no size or of an unknown format");
    if (!s.scaler || s.scalerFormat != f->format || s.scalerWidth != f->width || s.scalerHeight != f->height) {
        s.scaler.reset(sws_alloc_context());
        if (!s.scaler) throw MovieWriterError("no converter for the movie's frames");
        SwsContext* c = s.scaler.get();
        av_opt_set_int(c, "srcw", f->width, 0);
        av_opt_set_int(c, "srch", f->height, 0);
        av_opt_set_int(c, "src_format", f->format, 0);
        av_opt_set_int(c, "dstw", f->width, 0);
        av_opt_set_int(c, "dsth", f->height, 0);
        av_opt_set_int(c, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(c, "threads", kConverterThreads, 0);
        if (sws_init_context(c, nullptr, nullptr) < 0) {
            s.scaler.reset();
            throw MovieWriterError("no converter for the movie's frames");
        }
        const int* coefficients = sws_getCoefficients(swsColorspace(f));
        sws_setColorspaceDetails(c, coefficients, f->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0, 1 << 16,
                                 1 << 16);
        s.scalerFormat = f->format;
        s.scalerWidth = f->width;
        s.scalerHeight = f->height;
    }
    std::string error;
    ImageBufferPool* pool = s.pool.get();
    const auto fromPool = [pool](int w, int h) { return pool->take(w, h); };
    ImageBuffer buffer = s.bgra.scale(s.scaler.get(), f, f->width, f->height, false, &error,
                                      pool ? std::function<ImageBuffer(int, int)>(fromPool) : nullptr);
    if (buffer.width() == 0) throw MovieWriterError("convert: " + error);
    if (s.rotation != 0) return Image(ExifMetadata::oriented(std::move(buffer), orientationFor(s.rotation)));
    return pool ? pool->image(std::move(buffer)) : Image(std::move(buffer));
}

struct FFmpegVideoFrames::State {
    Input input;
    int stream = -1;
    AVRational timeBase{};
    Codec decoder;
    Packet packet{av_packet_alloc()};
    Frame current{av_frame_alloc()}, next{av_frame_alloc()};
    double currentTime = 0, nextTime = 0;
    bool haveCurrent = false, haveNext = false, draining = false;
    Decoded shared;                  // `current`, once handed out
    std::optional<Image> converted;  // `current` as BGRA, once asked for
    std::unique_ptr<Converter> converter;

    double seconds(const AVFrame* f) const {
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        return pts == AV_NOPTS_VALUE ? 0 : double(pts) * av_q2d(timeBase);
    }

    bool decodeNext() {
        if (!decodeNextFrame(input.get(), decoder.get(), stream, packet.get(), next.get(), draining)) return false;
        nextTime = seconds(next.get());
        return true;
    }

    // Moves `current` on to the frame due at `seconds`; false when there is none.
    bool advance(double seconds) {
        while (haveNext && (!haveCurrent || nextTime <= seconds + kDueSlack)) {
            std::swap(current, next);
            currentTime = nextTime;
            haveCurrent = true;
            shared.reset();
            converted.reset();
            av_frame_unref(next.get());
            haveNext = decodeNext();
        }
        return haveCurrent;
    }
};

FFmpegVideoFrames::FFmpegVideoFrames(const std::string& path, int stream, double fromSeconds, int rotation,
                                     std::shared_ptr<ImageBufferPool> pool)
    : s_(std::make_unique<State>()) {
    State& s = *s_;
    if (const int rc = openLocalMovie(path, kMovieFormats, s.input); rc < 0) throw MovieWriterError("open: " + errorText(rc), rc);
    if (stream < 0 || stream >= int(s.input->nb_streams) ||
        s.input->streams[stream]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        throw MovieWriterError("no such video stream");
    AVStream* st = s.input->streams[stream];
    s.stream = stream;
    s.timeBase = st->time_base;
    s.converter = std::make_unique<Converter>(rotation, std::move(pool));
    for (unsigned i = 0; i < s.input->nb_streams; ++i)
        if (int(i) != stream) s.input->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw MovieWriterError("no decoder");
    s.decoder.reset(avcodec_alloc_context3(codec));
    if (!s.decoder || avcodec_parameters_to_context(s.decoder.get(), st->codecpar) < 0)
        throw MovieWriterError("no decoder");
    s.decoder->thread_count = kDecoderThreads;
    if (const int rc = avcodec_open2(s.decoder.get(), codec, nullptr); rc < 0)
        throw MovieWriterError("decoder: " + errorText(rc), rc);
    const double start = st->start_time != AV_NOPTS_VALUE ? double(st->start_time) * av_q2d(st->time_base) : 0;
    if (std::isfinite(fromSeconds) && fromSeconds > start) {
        const auto ts = int64_t(std::floor(fromSeconds / av_q2d(st->time_base)));
        // A movie that cannot seek is read from its start: slower, but the same frames.
        if (av_seek_frame(s.input.get(), stream, ts, AVSEEK_FLAG_BACKWARD) >= 0) avcodec_flush_buffers(s.decoder.get());
    }
    s.haveNext = s.decodeNext();
}

FFmpegVideoFrames::~FFmpegVideoFrames() = default;

std::optional<Image> FFmpegVideoFrames::frameAt(double seconds) {
    State& s = *s_;
    if (!s.advance(seconds)) return std::nullopt;
    if (!s.converted) s.converted = s.converter->convert(s.current.get());
    return s.converted;
}

FFmpegVideoFrames::Decoded FFmpegVideoFrames::decodedAt(double seconds) {
    State& s = *s_;
    if (!s.advance(seconds)) return nullptr;
    if (!s.shared) {
        AVFrame* copy = av_frame_clone(s.current.get());
        if (!copy) throw MovieWriterError("no memory for a decoded frame", AVERROR(ENOMEM));
        s.shared = Decoded(copy, [](const AVFrame* f) {
            AVFrame* owned = const_cast<AVFrame*>(f);
            av_frame_free(&owned);
        });
    }
    return s.shared;
}

}  // namespace capture::platform
