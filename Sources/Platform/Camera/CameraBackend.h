#pragma once
// Platform/Camera: V4L2 cameras and their frames.
// Where camera frames come from: a V4L2 node on a real machine, a synthetic backend in tests. A
// backend delivers each frame as the device sent it (packed YUYV or one JPEG image) and knows
// nothing of conversion or of who keeps the frame.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace capture::platform {

enum class CameraPixelFormat { yuyv, mjpeg };

// Valid only during the call that hands it over: the bytes belong to the backend.
struct CameraRawFrame {
    CameraPixelFormat format = CameraPixelFormat::yuyv;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;  // YUYV only
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// A running capture; destroying it stops the device and waits until no handler call is running.
class CameraStream {
public:
    virtual ~CameraStream() = default;
};

class CameraBackend {
public:
    struct Handlers {
        // Thread: the stream's own. Must not destroy the stream.
        std::function<void(const CameraRawFrame&)> onFrame;
        // Thread: the stream's own; at most once. The device went away or stopped delivering.
        std::function<void(const std::string& reason)> onEnded;
    };
    virtual ~CameraBackend() = default;
    // Opens the device at `path` and starts it, asking for 1280×720 and taking the nearest size it
    // offers. Throws CaptureDeviceFailure (the system's text; permission() for EACCES/EPERM), or
    // CaptureDeviceError::noCamera when the node offers no format we can convert. Thread: any.
    virtual std::unique_ptr<CameraStream> open(const std::string& path, Handlers handlers) = 0;
};

}  // namespace capture::platform
