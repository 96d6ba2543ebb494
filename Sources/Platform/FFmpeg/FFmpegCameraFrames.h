#pragma once
// Camera frames as the recording draws them: 32-bit BGRA, opaque. Packed YUYV goes through
// libswscale (BT.601, limited range, as webcams send it); an MJPEG frame through FFmpeg's JPEG
// decoder and then libswscale (full range, as JPEG is). The decoder, the scaler and the packet
// buffer are made once and reused; each frame gets fresh pixels, because a frame handed out stays
// in use by whoever draws it.
//
// Thread: one thread at a time (the camera's).

#include <memory>

#include "CaptureCore/Shared/Imaging/Image.h"
#include "Platform/Camera/CameraBackend.h"

namespace capture::platform {

class CameraFrameConverter {
public:
    CameraFrameConverter();
    ~CameraFrameConverter();
    CameraFrameConverter(const CameraFrameConverter&) = delete;
    CameraFrameConverter& operator=(const CameraFrameConverter&) = delete;

    // The frame in BGRA; a null image when the bytes are too short or do not decode.
    Image convert(const CameraRawFrame& frame);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace capture::platform
