#include "BriskletCapture/Recording/Devices/MicrophoneSource.h"

#include <chrono>

#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"
#include "BriskletCapture/Recording/Devices/CaptureSourceSupport.h"
#include "CaptureCore/Recording/AudioLevel.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/Pulse/PulseMicrophone.h"

namespace capture::app {

MicrophoneSource::Services MicrophoneSource::Services::production() {
    Services services;
    services.resolve = [](const std::optional<std::string>& id) {
        return CaptureDeviceList::device(platform::MediaKind::audio, id);
    };
    services.onEnded = busNotice();
    return services;
}

MicrophoneSource::MicrophoneSource(Services services) : services_(std::move(services)) {}

MicrophoneSource::~MicrophoneSource() {
    stop();
    queue_.sync([] {});
}

std::future<void> MicrophoneSource::start(std::optional<std::string> deviceID) {
    {
        std::lock_guard guard(lock_);
        // The meter's start may still be connecting when the recording asks for the same
        // microphone: that start is handed over rather than the device opened a second time.
        // One that failed, or whose stream has ended since, is not.
        const bool same = opening_.valid() && openingGeneration_ == generation_ && requested_ == deviceID;
        if (same && (session_ || opening_.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
            return std::async(std::launch::deferred, [joined = opening_] { joined.get(); });
    }
    const uint64_t generation = stopSession();
    std::shared_future<void> started = startOn(queue_, [this, generation, deviceID] {
        std::optional<CaptureDevice> device = services_.resolve(deviceID);
        if (!device) throw CaptureDeviceError(CaptureDeviceError::noMicrophone);
        platform::PulseMicrophone::Handlers handlers;
        handlers.onBuffer = [this, generation](const AudioSample& sample) { deliver(sample, generation); };
        handlers.onEnded = [this, generation](const std::string& reason) { ended(reason, generation); };
        std::shared_ptr<platform::PulseMicrophone> session =
            platform::PulseMicrophone::open(device->id, std::move(handlers));
        bool kept = false;
        {
            std::lock_guard guard(lock_);
            // A stop or another start since this one was asked for wins.
            if (generation_ == generation) {
                session_ = session;
                deviceID_ = device->id;
                kept = true;
            }
        }
        if (kept) logEvent("recording", "microphone started");
        session.reset();  // closes a stream that was not kept; on the queue, where that may wait
    }).share();
    {
        std::lock_guard guard(lock_);
        if (generation_ == generation) {
            opening_ = started;
            openingGeneration_ = generation;
            requested_ = std::move(deviceID);
        }
    }
    return std::async(std::launch::deferred, [started] { started.get(); });
}

void MicrophoneSource::stop() {
    stopSession();
}

uint64_t MicrophoneSource::stopSession() {
    std::shared_ptr<platform::PulseMicrophone> session;
    uint64_t generation;
    {
        std::lock_guard guard(lock_);
        session = std::move(session_);
        generation = ++generation_;
        level_ = 0;
    }
    // Closing the stream waits for its thread, which may be inside deliver() waiting for our lock:
    // never done here, always on the queue.
    closeOn(queue_, std::move(session));
    return generation;
}

void MicrophoneSource::deliver(const AudioSample& sample, uint64_t generation) {
    const float measured =
        AudioLevel::level(AudioLevel::rms(sample.interleaved.data(), sample.interleaved.size()));
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard guard(lock_);
        // A buffer still arriving from a stream being stopped goes to the sink (which the owner
        // clears before stopping) but no longer moves the meter of a stopped microphone.
        if (generation == generation_) level_ = AudioLevel::next(level_, measured);
        sink = sink_;
    }
    if (sink && *sink) (*sink)(sample);
}

void MicrophoneSource::ended(const std::string& reason, uint64_t generation) {
    std::shared_ptr<platform::PulseMicrophone> session;
    std::function<void()> handler;
    {
        std::lock_guard guard(lock_);
        if (generation != generation_) return;  // a stream being stopped on purpose
        session = std::move(session_);
        ++generation_;
        level_ = 0;
        handler = endedHandler_;
    }
    logEvent("recording", "microphone ended: " + reason, Diagnostics::Level::warning);
    closeOn(queue_, std::move(session));
    if (handler)
        MainActor::post(std::move(handler));
    else
        postNotice(services_.onEnded, "마이크 연결이 끊겼어요", "녹화는 마이크 소리 없이 계속돼요.");
}

float MicrophoneSource::currentLevel() const {
    std::lock_guard guard(lock_);
    return level_;
}

std::optional<std::string> MicrophoneSource::deviceID() const {
    std::lock_guard guard(lock_);
    return deviceID_;
}

bool MicrophoneSource::running() const {
    std::lock_guard guard(lock_);
    return session_ != nullptr;
}

void MicrophoneSource::setSink(Sink sink) {
    auto shared = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard guard(lock_);
    sink_ = std::move(shared);
}

void MicrophoneSource::setEndedHandler(std::function<void()> handler) {
    std::lock_guard guard(lock_);
    endedHandler_ = std::move(handler);
}

}  // namespace capture::app
