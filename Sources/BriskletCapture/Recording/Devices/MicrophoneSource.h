#pragma once
// The microphone of a recording: one sound-server stream on the chosen source, a level for the
// preparation meter, and every buffer handed to the sink that the recording start installs. The
// buffers are stamped on the host clock (CLOCK_MONOTONIC) where they are read, so no retiming
// follows. From start on, the path of a buffer allocates nothing of its own: the sample storage is
// reused, the meter is one pass over it, and the sink is copied as a shared pointer.
//
// A source that goes away mid-recording (unplugged, the server stopped) ends this source only: it
// logs the reason, goes idle and calls `onEnded` on the main actor; the recording goes on without it.
//
// Usage: mic.setSink(…); mic.start(id).get(); … mic.setSink(nullptr); mic.stop();

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "BriskletCapture/Recording/Devices/CaptureSourceSupport.h"
#include "CaptureCore/Recording/CaptureDevices.h"
#include "CaptureCore/Recording/RecordingSamples.h"
#include "CaptureCore/Shared/Concurrency.h"

namespace capture::platform {
class PulseMicrophone;
}

namespace capture::app {

class MicrophoneSource {
public:
    // Called on the stream's thread with a buffer that is valid only during the call.
    using Sink = std::function<void(const AudioSample&)>;

    struct Services {
        // The device to open for a stored id (CaptureDeviceList::device for audio). Thread: the queue.
        std::function<std::optional<CaptureDevice>(const std::optional<std::string>&)> resolve;
        // The source ended by itself; Korean text for a notice. Thread: main.
        CaptureSourceNotice onEnded;
        // The real devices, with the notice shown through the bus.
        static Services production();
    };

    explicit MicrophoneSource(Services services = Services::production());
    ~MicrophoneSource();  // stops and waits for the queue
    MicrophoneSource(const MicrophoneSource&) = delete;
    MicrophoneSource& operator=(const MicrophoneSource&) = delete;

    // Stops what runs, then opens the device for `deviceID` on the source's queue. The future
    // resolves once the stream runs, or with CaptureDeviceError::noMicrophone or the system's
    // CaptureDeviceFailure. Asked again for the same `deviceID` while that start is still
    // connecting or its stream runs, it opens nothing and the future follows that start. The
    // future is deferred: get() waits, wait_for() does not. Thread: any but the queue.
    std::future<void> start(std::optional<std::string> deviceID);
    // Stops whatever runs without waiting; the level reads 0 at once. Never fails. Thread: any.
    void stop();

    // Thread: any.
    float currentLevel() const;
    std::optional<std::string> deviceID() const;
    bool running() const;
    void setSink(Sink sink);
    // While set, a source that ends by itself calls this on the main actor instead of showing
    // its own notice: a recording words one notice for every sound it lost. Thread: any.
    void setEndedHandler(std::function<void()> handler);

    static constexpr const char* kQueueLabel = "com.brisklet.capture.microphone";

private:
    // Takes the session out for closing on the queue; the new generation. Thread: any.
    uint64_t stopSession();
    void deliver(const AudioSample& sample, uint64_t generation);
    void ended(const std::string& reason, uint64_t generation);

    Services services_;
    mutable std::mutex lock_;
    std::shared_ptr<platform::PulseMicrophone> session_;
    uint64_t generation_ = 0;  // counts starts and stops; a start that was overtaken keeps nothing
    float level_ = 0;
    std::shared_ptr<const Sink> sink_;
    std::function<void()> endedHandler_;
    std::optional<std::string> deviceID_;
    // The start of generation `openingGeneration_` and the id it was asked for.
    std::shared_future<void> opening_;
    uint64_t openingGeneration_ = 0;
    std::optional<std::string> requested_;
    SerialQueue queue_{kQueueLabel};  // last: destroyed first, finishing queued stops
};

}  // namespace capture::app
