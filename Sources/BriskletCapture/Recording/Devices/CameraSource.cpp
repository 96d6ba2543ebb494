#include "BriskletCapture/Recording/Devices/CameraSource.h"

#include <algorithm>

#include "BriskletCapture/Recording/Devices/CaptureSourceSupport.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/Camera/V4L2Camera.h"
#include "Platform/FFmpeg/FFmpegCameraFrames.h"

namespace capture::app {

CameraSource::Services CameraSource::Services::production() {
    Services services;
    services.backend = std::make_shared<platform::V4L2CameraBackend>();
    services.cameras = [] { return platform::CameraNodes::list(); };
    services.onEnded = busNotice();
    return services;
}

CameraSource::CameraSource(Services services) : services_(std::move(services)) {}

CameraSource::~CameraSource() {
    stop();
    queue_.sync([] {});
}

std::future<void> CameraSource::start(std::optional<std::string> deviceID) {
    const uint64_t generation = stopSession();
    return startOn(queue_, [this, generation, deviceID = std::move(deviceID)] {
        std::vector<platform::CameraNode> nodes = services_.cameras();
        std::vector<CaptureDevice> listed;
        for (const platform::CameraNode& node : nodes) listed.push_back({node.id, node.name});
        std::optional<CaptureDevice> device = CaptureDevices::choose(listed, deviceID, std::nullopt);
        if (!device) throw CaptureDeviceError(CaptureDeviceError::noCamera);
        const std::string path =
            std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.id == device->id; })->path;

        // The converter lives with the stream's handler, on the stream's thread.
        auto converter = std::make_shared<platform::CameraFrameConverter>();
        platform::CameraBackend::Handlers handlers;
        handlers.onFrame = [this, generation, converter](const platform::CameraRawFrame& raw) {
            {
                std::lock_guard guard(lock_);
                if (generation_ != generation) return;  // stopped: nothing is kept any more
            }
            Image converted = converter->convert(raw);
            if (converted.isNull()) return;
            Image previous;
            {
                std::lock_guard guard(lock_);
                if (generation_ != generation) return;
                previous = std::move(frame_);
                frame_ = std::move(converted);
            }
            // `previous` is released here, outside the lock.
        };
        handlers.onEnded = [this, generation](const std::string& reason) { ended(reason, generation); };
        std::shared_ptr<platform::CameraStream> session = services_.backend->open(path, std::move(handlers));
        bool kept = false;
        {
            std::lock_guard guard(lock_);
            if (generation_ == generation) {
                session_ = session;
                deviceID_ = device->id;
                kept = true;
            }
        }
        if (kept) logEvent("recording", "camera started");
        session.reset();  // closes a stream that was overtaken; on the queue, where that may wait
    });
}

void CameraSource::stop() {
    stopSession();
}

uint64_t CameraSource::stopSession() {
    std::shared_ptr<platform::CameraStream> session;
    Image dropped;
    uint64_t generation;
    {
        std::lock_guard guard(lock_);
        session = std::move(session_);
        dropped = std::move(frame_);
        generation = ++generation_;
    }
    // Closing waits for the stream's thread, which may be inside a frame handler: on the queue.
    closeOn(queue_, std::move(session));
    return generation;
}

void CameraSource::ended(const std::string& reason, uint64_t generation) {
    std::shared_ptr<platform::CameraStream> session;
    Image dropped;
    {
        std::lock_guard guard(lock_);
        if (generation != generation_) return;
        session = std::move(session_);
        dropped = std::move(frame_);
        ++generation_;
    }
    logEvent("recording", "camera ended: " + reason, Diagnostics::Level::warning);
    closeOn(queue_, std::move(session));
    postNotice(services_.onEnded, "카메라 연결이 끊겼어요", "녹화는 카메라 없이 계속돼요.");
}

Image CameraSource::frame() const {
    std::lock_guard guard(lock_);
    return frame_;
}

bool CameraSource::running() const {
    std::lock_guard guard(lock_);
    return session_ != nullptr;
}

std::optional<std::string> CameraSource::deviceID() const {
    std::lock_guard guard(lock_);
    return deviceID_;
}

}  // namespace capture::app
