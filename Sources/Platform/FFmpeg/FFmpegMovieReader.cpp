#include "Platform/FFmpeg/FFmpegMovieReader.h"
#include "Platform/FFmpeg/FFmpegHandles.h"
#include "Platform/FFmpeg/FFmpegBGRA.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <mutex>

#include "CaptureCore/Files/Codecs/ExifMetadata.h"
#include "CaptureCore/Files/ImageThumbnail.h"

namespace capture::platform {

namespace {

// Demuxers of the movies the system records, edits and imports; anything else (image2 would
// happily open a PNG, hls a playlist of URLs) is not a movie here.
constexpr const char* kMovieFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi";
// A movie whose first picture needs more packets than this is treated as unreadable.
constexpr int kMaxPacketsForFirstFrame = 2000;

using Format = ffmpeg::Input;
using ffmpeg::CodecFreer;
using ffmpeg::FrameFreer;
using ffmpeg::PacketFreer;
using ffmpeg::SwsFreer;

Format openMovie(const std::string& path) {
    if (path.empty() || path.front() != '/') return nullptr;
    // Every failure is answered by a return value; FFmpeg's own complaints about a file that is
    // not a movie would only fill the terminal.
    ffmpeg::quietLogging();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kMovieFormats, 0);
    AVFormatContext* raw = nullptr;
    // "file:" keeps a colon in a file name from being read as a protocol.
    const std::string url = "file:" + path;
    const int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return nullptr;
    Format format(raw);
    if (!format->iformat || !av_match_list(format->iformat->name, kMovieFormats, ',')) return nullptr;
    return format;
}

int videoStreamOf(AVFormatContext* format) {
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0 || format->streams[index]->codecpar->width <= 0) {
        // Some containers only tell the picture size once a few packets were looked at.
        if (avformat_find_stream_info(format, nullptr) < 0) return -1;
        index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    return index;
}

std::unique_ptr<AVFrame, FrameFreer> decodeFirstFrame(AVFormatContext* format, int streamIndex) {
    const AVStream* stream = format->streams[streamIndex];
    // A picture larger than any image may be is refused before the decoder allocates for it.
    if (!imageDimensionsAllowed(stream->codecpar->width, stream->codecpar->height)) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return nullptr;
    // Frame threads would hold the first picture back until several are under way.
    decoder->thread_type = FF_THREAD_SLICE;
    decoder->thread_count = 0;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) return nullptr;
    bool flushing = false;
    for (int packets = 0; packets < kMaxPacketsForFirstFrame; ++packets) {
        if (!flushing) {
            const int rc = av_read_frame(format, packet.get());
            if (rc < 0) {
                flushing = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                const bool ours = packet->stream_index == streamIndex;
                if (ours && avcodec_send_packet(decoder.get(), packet.get()) < 0 && packet->flags & AV_PKT_FLAG_KEY) {
                    av_packet_unref(packet.get());
                    return nullptr;
                }
                av_packet_unref(packet.get());
                if (!ours) continue;
            }
        }
        const int got = avcodec_receive_frame(decoder.get(), frame.get());
        if (got == 0) return frame;
        if (got == AVERROR_EOF || (flushing && got != AVERROR(EAGAIN))) return nullptr;
    }
    return nullptr;
}

}  // namespace

namespace ffmpeg {
int displayRotation(const AVStream* stream) {
    const uint8_t* matrix = nullptr;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
    const AVPacketSideData* sd = av_packet_side_data_get(stream->codecpar->coded_side_data,
                                                         stream->codecpar->nb_coded_side_data,
                                                         AV_PKT_DATA_DISPLAYMATRIX);
    if (sd && sd->size >= 9 * sizeof(int32_t)) matrix = sd->data;
#else
    size_t size = 0;
    matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (size < 9 * sizeof(int32_t)) matrix = nullptr;
#endif
    if (!matrix) return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise)) return 0;
    int degrees = static_cast<int>(std::lround(-counterClockwise / 90.0)) * 90 % 360;
    if (degrees < 0) degrees += 360;
    return degrees;
}

namespace {
thread_local std::string lastLoggedError;  // since the last quietLogging() on this thread

void keepErrorLine(void* object, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR || level < 0) return;
    char line[512];
    int prefix = 1;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // The first lines say why; the ones after them what failed because of it.
    if (!text.empty() && std::count(lastLoggedError.begin(), lastLoggedError.end(), ';') < 3)
        lastLoggedError += (lastLoggedError.empty() ? "" : "; ") + text;
}
}  // namespace

void quietLogging() {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_callback(keepErrorLine); });
    lastLoggedError.clear();
}

std::string failureText(int code) {
    std::string text = errorText(code);
    if (!lastLoggedError.empty()) text += " (" + lastLoggedError + ")";
    return text;
}
}  // namespace ffmpeg

MovieFacts FFmpegMovieReader::facts(const std::string& path) const {
    MovieFacts facts;
    Format format = openMovie(path);
    if (!format) return facts;
    const int index = videoStreamOf(format.get());
    if (index >= 0) {
        const AVStream* stream = format->streams[index];
        const double w = stream->codecpar->width, h = stream->codecpar->height;
        if (w > 0 && h > 0) {
            const int rotation = ffmpeg::displayRotation(stream);
            facts.pixelSize = rotation == 90 || rotation == 270 ? Size{h, w} : Size{w, h};
        }
    }
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        facts.duration = double(format->duration) / AV_TIME_BASE;
    } else if (index >= 0) {
        const AVStream* stream = format->streams[index];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            facts.duration = double(stream->duration) * av_q2d(stream->time_base);
    }
    return facts;
}

std::optional<Image> FFmpegMovieReader::firstFrame(const std::string& path, int maxPixels) const {
    if (maxPixels < 1) return std::nullopt;
    Format format = openMovie(path);
    if (!format) return std::nullopt;
    const int index = videoStreamOf(format.get());
    if (index < 0) return std::nullopt;
    const int rotation = ffmpeg::displayRotation(format->streams[index]);
    auto frame = decodeFirstFrame(format.get(), index);
    if (!frame || frame->width <= 0 || frame->height <= 0 || !imageDimensionsAllowed(frame->width, frame->height) ||
        frame->format < 0 || !sws_isSupportedInput(static_cast<AVPixelFormat>(frame->format)))
        return std::nullopt;

    // A quarter turn keeps the longer side, so the size can be chosen before turning.
    const auto size = ImageThumbnail::fittedSize(frame->width, frame->height, maxPixels);
    std::unique_ptr<SwsContext, SwsFreer> sws(
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), size.width,
                       size.height, AV_PIX_FMT_BGRA, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws) return std::nullopt;
    const int* coefficients = sws_getCoefficients(ffmpeg::swsColorspace(frame.get()));
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(sws.get(), coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);

    ffmpeg::BGRAFrames frames;
    ImageBuffer buffer = frames.scale(sws.get(), frame.get(), size.width, size.height, false);
    if (buffer.width() == 0) return std::nullopt;
    return Image(ExifMetadata::oriented(std::move(buffer), ffmpeg::orientationFor(rotation)), ColorSpace::sRGB(), 1.0);
}

}  // namespace capture::platform
