#pragma once
// Destinations for libswscale's BGRA output. Its vector code writes whole blocks, past the last
// pixel of a row and of the picture (60 bytes past a 2×2 frame), so a destination of exactly
// width × height × 4 bytes is corrupted memory waiting to happen. Every conversion here writes into
// memory laid out as FFmpeg requires (rows aligned to 64 bytes, a padded end), taken from a pool so
// that a stream of frames does not fault in fresh pages for each one. When the aligned rows are
// tightly packed (widths of a multiple of 16 pixels: 1280, 1920, 3840) the image takes that memory
// over without a copy; otherwise its rows are copied out.
//
//   BGRAFrames frames;
//   ImageBuffer shown = frames.scale(scaler, decoded, width, height, true);
//
// Thread: one converter at a time; the images it gave may go on any thread.
// Errors: an empty buffer (width 0) with FFmpeg's text in `error` when given.

#include <functional>
#include <string>

#include "CaptureCore/Shared/Imaging/Image.h"

struct AVBufferPool;
struct AVFrame;
struct SwsContext;

namespace capture::platform::ffmpeg {

class BGRAFrames {
public:
    BGRAFrames() = default;
    ~BGRAFrames();
    BGRAFrames(const BGRAFrames&) = delete;
    BGRAFrames& operator=(const BGRAFrames&) = delete;

    // The whole of `source` through `scaler` (made for its size and format, to BGRA of
    // width × height). `opaque` sets the fourth byte to 255 (a movie frame has no alpha). Rows that
    // must be copied go into a buffer from `copyInto` when given (a pool of the caller's).
    ImageBuffer scale(SwsContext* scaler, const AVFrame* source, int width, int height, bool opaque,
                      std::string* error = nullptr, const std::function<ImageBuffer(int, int)>& copyInto = {});
    // The same from planes not held by a frame (a camera's mapped buffer).
    ImageBuffer scale(SwsContext* scaler, const uint8_t* const planes[], const int strides[], int sourceHeight,
                      int width, int height, bool opaque, std::string* error = nullptr);

private:
    template <class Convert>
    ImageBuffer into(int width, int height, bool opaque, std::string* error,
                     const std::function<ImageBuffer(int, int)>& copyInto, Convert convert);
    AVBufferPool* pool_ = nullptr;
    size_t poolBytes_ = 0;
};

}  // namespace capture::platform::ffmpeg
