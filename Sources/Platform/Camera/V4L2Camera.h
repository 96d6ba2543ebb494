#pragma once
// Cameras through V4L2: memory-mapped streaming of YUYV or MJPEG frames (MJPEG preferred, since
// USB cameras send 1280×720 at full rate only compressed), read on a thread of the stream's own.

#include "Platform/Camera/CameraBackend.h"

namespace capture::platform {

class V4L2CameraBackend : public CameraBackend {
public:
    std::unique_ptr<CameraStream> open(const std::string& path, Handlers handlers) override;
};

}  // namespace capture::platform
