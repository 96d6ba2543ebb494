#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"

#include <algorithm>

#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/Camera/VideoDevices.h"

namespace capture::app {

CaptureDeviceList::CaptureDeviceList(Places places, QObject* parent)
    : QObject(parent), places_(std::move(places)) {
    std::weak_ptr<bool> alive = alive_;
    soundWatch_ =
        std::make_unique<platform::PulseSourceWatch>([this, alive](const platform::PulseSourceList& list) {
            // An unreached server lists nothing: its microphones cannot be opened either.
            MainActor::post([this, alive, devices = microphonesOf(list)]() mutable {
                if (alive.lock()) setMicrophones(std::move(devices));
            });
        });
    cameraWatch_ = std::make_unique<platform::CameraNodeWatch>(places_.deviceFolder, [this, alive] {
        MainActor::post([this, alive] {
            if (alive.lock()) refresh();
        });
    });
    refresh();
}

CaptureDeviceList::~CaptureDeviceList() = default;

CaptureDeviceList& CaptureDeviceList::shared() {
    static CaptureDeviceList* instance = new CaptureDeviceList();  // lives as long as the process
    return *instance;
}

void CaptureDeviceList::refresh() {
    std::weak_ptr<bool> alive = alive_;
    TaskPool::shared().run([this, alive, places = places_] {
        auto cameras = camerasOf(platform::CameraNodes::list(places.deviceFolder, places.byIdFolder));
        auto microphones = microphonesOf(platform::PulseSourceList::take(places.soundServerTimeout));
        MainActor::post(
            [this, alive, cameras = std::move(cameras), microphones = std::move(microphones)]() mutable {
                if (!alive.lock()) return;
                setMicrophones(std::move(microphones));
                setCameras(std::move(cameras));
            });
    });
}

void CaptureDeviceList::setMicrophones(std::vector<CaptureDevice> list) {
    if (list == microphones_) return;
    microphones_ = std::move(list);
    emit microphonesChanged();
}

void CaptureDeviceList::setCameras(std::vector<CaptureDevice> list) {
    if (list == cameras_) return;
    cameras_ = std::move(list);
    emit camerasChanged();
}

std::vector<CaptureDevice> CaptureDeviceList::microphonesOf(const platform::PulseSourceList& list) {
    std::vector<CaptureDevice> result;
    for (const platform::PulseSource& source : list.inputs())
        result.push_back({source.name, source.description});
    return result;
}

std::vector<CaptureDevice> CaptureDeviceList::camerasOf(const std::vector<platform::CameraNode>& nodes) {
    std::vector<CaptureDevice> result;
    for (const platform::CameraNode& node : nodes) result.push_back({node.id, node.name});
    return result;
}

std::optional<CaptureDevice> CaptureDeviceList::device(MediaKind kind, const std::optional<std::string>& id,
                                                       const Places& places) {
    if (kind == MediaKind::audio) {
        platform::PulseSourceList list = platform::PulseSourceList::take(places.soundServerTimeout);
        return CaptureDevices::choose(microphonesOf(list), id, list.defaultSource);
    }
    // V4L2 knows no default camera: the first one is it.
    return CaptureDevices::choose(
        camerasOf(platform::CameraNodes::list(places.deviceFolder, places.byIdFolder)), id, std::nullopt);
}

bool CaptureDeviceList::authorized(MediaKind kind, const Places& places) {
    if (kind == MediaKind::audio) return !platform::PulseSourceList::take(places.soundServerTimeout).denied;
    platform::VideoDevices devices = platform::VideoDevices::scan(places.deviceFolder);
    return !(devices.captureCount() == 0 && devices.unreadableCount() > 0);
}

void CaptureDeviceList::authorize(MediaKind kind, std::function<void(bool)> done, const Places& places) {
    TaskPool::shared().run([kind, done = std::move(done), places]() mutable {
        const bool answer = authorized(kind, places);
        if (!answer)
            logEvent("recording",
                     std::string(kind == MediaKind::audio ? "microphone" : "camera") + " access refused",
                     Diagnostics::Level::warning);
        MainActor::post([done = std::move(done), answer] { done(answer); });
    });
}

}  // namespace capture::app
