#include "Platform/FFmpeg/FFmpegCameraFrames.h"

#include <cstring>
#include <vector>

#include "Platform/FFmpeg/FFmpegBGRA.h"
#include "Platform/FFmpeg/FFmpegHandles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace capture::platform {

namespace {
constexpr int kMaxSide = 8192;
}

struct CameraFrameConverter::State {
    ffmpeg::Codec decoder;
    ffmpeg::Packet packet;
    ffmpeg::Frame decoded;
    std::vector<uint8_t> padded;  // the JPEG bytes with the zero padding the decoder reads past the end
    SwsContext* scaler = nullptr;
    ffmpeg::BGRAFrames converted;

    ~State() { sws_freeContext(scaler); }

    // Converts planes of `format` into a new BGRA image.
    Image toBGRA(AVPixelFormat format, int width, int height, const uint8_t* const planes[],
                 const int strides[]) {
        if (format < 0 || !sws_isSupportedInput(format)) return {};
        scaler = sws_getCachedContext(scaler, width, height, format, width, height, AV_PIX_FMT_BGRA,
                                      SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler) return {};
        // sws_scale writes every pixel, alpha included.
        ImageBuffer out = converted.scale(scaler, planes, strides, height, width, height, false);
        if (out.width() == 0) return {};
        return Image(std::move(out));
    }

    Image fromYUYV(const CameraRawFrame& frame) {
        const int stride = frame.bytesPerRow > 0 ? frame.bytesPerRow : frame.width * 2;
        if (frame.width % 2 != 0 || stride < frame.width * 2 ||
            frame.size < size_t(stride) * size_t(frame.height))
            return {};
        const uint8_t* planes[4] = {frame.data, nullptr, nullptr, nullptr};
        const int strides[4] = {stride, 0, 0, 0};
        return toBGRA(AV_PIX_FMT_YUYV422, frame.width, frame.height, planes, strides);
    }

    Image fromMJPEG(const CameraRawFrame& frame) {
        if (!decoder) {
            ffmpeg::quietLogging();
            const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
            if (!codec) return {};
            decoder.reset(avcodec_alloc_context3(codec));
            if (!decoder) return {};
            decoder->thread_count = 1;  // one frame at a time, on the camera's thread
            if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
                decoder.reset();
                return {};
            }
            packet.reset(av_packet_alloc());
            decoded.reset(av_frame_alloc());
            if (!packet || !decoded) {
                decoder.reset();
                return {};
            }
        }
        if (frame.size == 0 || frame.size > size_t(64) << 20) return {};
        padded.resize(frame.size + AV_INPUT_BUFFER_PADDING_SIZE);
        std::memcpy(padded.data(), frame.data, frame.size);
        std::memset(padded.data() + frame.size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        packet->data = padded.data();
        packet->size = int(frame.size);
        int rc = avcodec_send_packet(decoder.get(), packet.get());
        packet->data = nullptr;
        packet->size = 0;
        if (rc < 0) return {};
        rc = avcodec_receive_frame(decoder.get(), decoded.get());
        if (rc < 0) return {};
        Image image;
        if (decoded->width > 0 && decoded->height > 0 && decoded->width <= kMaxSide &&
            decoded->height <= kMaxSide)
            image = toBGRA(AVPixelFormat(decoded->format), decoded->width, decoded->height, decoded->data,
                           decoded->linesize);
        av_frame_unref(decoded.get());
        return image;
    }
};

CameraFrameConverter::CameraFrameConverter() : state_(std::make_unique<State>()) {}
CameraFrameConverter::~CameraFrameConverter() = default;

Image CameraFrameConverter::convert(const CameraRawFrame& frame) {
    if (!frame.data || frame.width <= 0 || frame.height <= 0 || frame.width > kMaxSide ||
        frame.height > kMaxSide)
        return {};
    return frame.format == CameraPixelFormat::yuyv ? state_->fromYUYV(frame) : state_->fromMJPEG(frame);
}

}  // namespace capture::platform
