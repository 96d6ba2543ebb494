#include "Platform/FFmpeg/FFmpegBGRA.h"

#include <cstring>
#include <limits>

#include "Platform/FFmpeg/FFmpegHandles.h"

namespace capture::platform::ffmpeg {

namespace {
// What av_frame_get_buffer gives a picture: rows aligned for the widest vector unit, and room
// after the last row for a block written past it.
constexpr size_t kRowAlignment = 64;
constexpr size_t kEndPadding = 16 + kRowAlignment;
}  // namespace

BGRAFrames::~BGRAFrames() {
    // Buffers still lent to images go back to the system when those images go.
    av_buffer_pool_uninit(&pool_);
}

template <class Convert>
ImageBuffer BGRAFrames::into(int width, int height, bool opaque, std::string* error,
                             const std::function<ImageBuffer(int, int)>& copyInto, Convert convert) {
    const auto fail = [error](int rc) {
        if (error) *error = errorText(rc);
        return ImageBuffer();
    };
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / 8) return fail(AVERROR(EINVAL));
    const size_t stride = (size_t(width) * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const size_t bytes = stride * size_t(height) + kEndPadding;
    if (!pool_ || poolBytes_ != bytes) {
        av_buffer_pool_uninit(&pool_);
        pool_ = av_buffer_pool_init(bytes, nullptr);
        poolBytes_ = pool_ ? bytes : 0;
    }
    AVBufferRef* memory = pool_ ? av_buffer_pool_get(pool_) : nullptr;
    if (!memory) return fail(AVERROR(ENOMEM));
    if (const int rc = convert(memory, int(stride)); rc < 0) {
        av_buffer_unref(&memory);
        return fail(rc);
    }
    uint8_t* const base = memory->data;
    if (stride == size_t(width) * 4) {
        if (opaque)
            for (size_t i = 3; i < stride * size_t(height); i += 4) base[i] = 255;
        return ImageBuffer::lent(width, height, base, [memory]() mutable { av_buffer_unref(&memory); });
    }
    ImageBuffer out = copyInto ? copyInto(width, height) : ImageBuffer::uninitialised(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = base + size_t(y) * stride;
        if (opaque)
            copyRowOpaque(out.row(y), row, width);
        else
            std::memcpy(out.row(y), row, out.bytesPerRow());
    }
    av_buffer_unref(&memory);
    return out;
}

ImageBuffer BGRAFrames::scale(SwsContext* scaler, const AVFrame* source, int width, int height, bool opaque,
                              std::string* error, const std::function<ImageBuffer(int, int)>& copyInto) {
    if (!scaler || !source || source->width <= 0 || source->height <= 0 || source->format < 0) {
        if (error) *error = "no picture to convert";
        return {};
    }
    return into(width, height, opaque, error, copyInto, [&](AVBufferRef* memory, int stride) {
        Frame target(av_frame_alloc());
        if (!target) return AVERROR(ENOMEM);
        target->format = AV_PIX_FMT_BGRA;
        target->width = width;
        target->height = height;
        target->data[0] = memory->data;
        target->linesize[0] = stride;
        target->buf[0] = av_buffer_ref(memory);
        if (!target->buf[0]) return AVERROR(ENOMEM);
        return sws_scale_frame(scaler, target.get(), source);
    });
}

ImageBuffer BGRAFrames::scale(SwsContext* scaler, const uint8_t* const planes[], const int strides[],
                              int sourceHeight, int width, int height, bool opaque, std::string* error) {
    if (!scaler || sourceHeight <= 0) {
        if (error) *error = "no picture to convert";
        return {};
    }
    return into(width, height, opaque, error, {}, [&](AVBufferRef* memory, int stride) {
        uint8_t* destination[4] = {memory->data, nullptr, nullptr, nullptr};
        const int destinationStrides[4] = {stride, 0, 0, 0};
        const int rows = sws_scale(scaler, planes, strides, 0, sourceHeight, destination, destinationStrides);
        return rows < 0 ? rows : rows == height ? 0 : AVERROR_EXTERNAL;
    });
}

}  // namespace capture::platform::ffmpeg
