#pragma once
// The camera of a recording: one stream on the chosen camera that keeps only its newest frame, in
// 32-bit BGRA, for the camera bubble and the preview. Frames are converted on the camera's own
// thread as they arrive; a frame that does not convert leaves the previous one in place. One frame
// is held at a time (readers may still draw the one they took).
//
// A camera unplugged mid-recording ends this source only: it logs the reason, drops the frame,
// goes idle and calls `onEnded` on the main actor; the recording goes on without the bubble.
//
// Usage: camera.start(id).get(); … Image newest = camera.frame(); … camera.stop();

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Recording/Devices/CaptureSourceSupport.h"
#include "CaptureCore/Recording/CaptureDevices.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "Platform/Camera/CameraBackend.h"
#include "Platform/Camera/CameraNodes.h"

namespace capture::app {

class CameraSource {
public:
    struct Services {
        std::shared_ptr<platform::CameraBackend> backend;
        // The capture nodes now. Thread: the queue.
        std::function<std::vector<platform::CameraNode>()> cameras;
        // The source ended by itself; Korean text for a notice. Thread: main.
        CaptureSourceNotice onEnded;
        // V4L2 and the machine's /dev, with the notice shown through the bus.
        static Services production();
    };

    explicit CameraSource(Services services = Services::production());
    ~CameraSource();  // stops and waits for the queue
    CameraSource(const CameraSource&) = delete;
    CameraSource& operator=(const CameraSource&) = delete;

    // Stops what runs, then opens the camera for `deviceID` (the listed one of that id, else the
    // first) on the source's queue. The future resolves once frames may come, or with
    // CaptureDeviceError::noCamera or the system's CaptureDeviceFailure. Thread: any but the queue.
    std::future<void> start(std::optional<std::string> deviceID);
    // Stops whatever runs and drops the frame, without waiting. Never fails. Thread: any.
    void stop();

    // The newest frame; null before the first one and after a stop. Thread: any.
    Image frame() const;
    bool running() const;
    std::optional<std::string> deviceID() const;

    static constexpr const char* kQueueLabel = "com.brisklet.capture.camera";

private:
    uint64_t stopSession();
    void ended(const std::string& reason, uint64_t generation);

    Services services_;
    mutable std::mutex lock_;
    std::shared_ptr<platform::CameraStream> session_;
    uint64_t generation_ = 0;
    Image frame_;
    std::optional<std::string> deviceID_;
    SerialQueue queue_{kQueueLabel};  // last: destroyed first, finishing queued stops
};

}  // namespace capture::app
