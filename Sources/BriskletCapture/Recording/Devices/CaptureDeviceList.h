#pragma once
// BriskletCapture/Recording/Devices: microphones and cameras as recording sources.
// The one place that knows which microphones and cameras the machine has. Microphones are the
// sound server's sources that are not monitors (their name is the stored id); cameras are the V4L2
// capture nodes (their /dev/v4l/by-id link is the stored id). Both lists follow hot-plugging: the
// sound server's subscription and a watch on /dev.
//
// Linux has no per-application prompt: authorisation answers yes unless opening the device fails
// with a permission error.
//
// Thread: main for the lists and the signals; device() and the listings run on any other thread.
// Usage: auto& devices = CaptureDeviceList::shared(); connect(&devices, &CaptureDeviceList::changed, …);

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Recording/CaptureDevices.h"
#include "Platform/Camera/CameraNodes.h"
#include "Platform/Desktop/MediaAccess.h"
#include "Platform/Pulse/PulseSourceList.h"

namespace capture::app {

// Where the devices are found; tests point the camera folders at fixtures.
struct CaptureDevicePlaces {
    std::string deviceFolder = "/dev";
    std::string byIdFolder = "/dev/v4l/by-id";
    std::chrono::milliseconds soundServerTimeout{1500};
};

class CaptureDeviceList : public QObject {
    Q_OBJECT
public:
    using MediaKind = platform::MediaKind;

    using Places = CaptureDevicePlaces;

    explicit CaptureDeviceList(Places places = {}, QObject* parent = nullptr);
    ~CaptureDeviceList() override;

    // The process's instance, made on first use on the main thread.
    static CaptureDeviceList& shared();

    // Thread: main.
    const std::vector<CaptureDevice>& microphones() const { return microphones_; }
    const std::vector<CaptureDevice>& cameras() const { return cameras_; }
    // Lists both kinds afresh, off the main thread; the lists change when the answers arrive.
    void refresh();

    // The device a source opens for a stored id: that device while it is listed now, else the
    // default one (the sound server's default source; the first camera), else the first listed;
    // none when the machine has none of the kind. Blocks on the sound server or the device scan:
    // Thread: any but main.
    static std::optional<CaptureDevice> device(MediaKind kind, const std::optional<std::string>& id,
                                               const Places& places = {});
    // The microphones as the sound server lists them now. Thread: any but main.
    static std::vector<CaptureDevice> microphonesOf(const platform::PulseSourceList& list);
    static std::vector<CaptureDevice> camerasOf(const std::vector<platform::CameraNode>& nodes);

    // Whether the process may use devices of the kind: false only when the sound server refuses
    // this client, or every camera node refuses this account. `done` runs on the main thread.
    // Thread: main.
    static void authorize(MediaKind kind, std::function<void(bool)> done, const Places& places = {});
    // The same answer, blocking. Thread: any but main.
    static bool authorized(MediaKind kind, const Places& places = {});

signals:
    void microphonesChanged();
    void camerasChanged();

private:
    void setMicrophones(std::vector<CaptureDevice> list);
    void setCameras(std::vector<CaptureDevice> list);

    Places places_;
    std::vector<CaptureDevice> microphones_;
    std::vector<CaptureDevice> cameras_;
    // Tells late answers from the watch threads that this list is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<platform::PulseSourceWatch> soundWatch_;
    std::unique_ptr<platform::CameraNodeWatch> cameraWatch_;
};

}  // namespace capture::app
