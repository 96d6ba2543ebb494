#pragma once
// Whether a recording can use the microphone or the camera. Linux grants no per-application
// access to either: what decides is whether the device is there and this account may open it, so
// the answer is never "not determined" and there is no prompt to show.

#include <chrono>
#include <string>

namespace capture::platform {

enum class MediaKind { audio, video };

// The cases of the system's capture-device authorisation, in its order.
enum class MediaAuthorization { notDetermined, restricted, denied, authorized };

struct MediaAccess {
    MediaAuthorization status = MediaAuthorization::denied;
    // Korean, for the user: what is missing; empty when authorised.
    std::string reason;
};

class MediaAccessProbe {
public:
    virtual ~MediaAccessProbe() = default;
    // May be called from any thread.
    virtual MediaAccess check(MediaKind kind) = 0;
};

// Microphone: the sound server lists a source that is not a monitor. Camera: a V4L2 capture node
// that this account can open.
class LinuxMediaAccessProbe : public MediaAccessProbe {
public:
    explicit LinuxMediaAccessProbe(
        std::string deviceFolder = "/dev",
        std::chrono::milliseconds soundServerTimeout = std::chrono::milliseconds(500))
        : deviceFolder_(std::move(deviceFolder)), timeout_(soundServerTimeout) {}
    MediaAccess check(MediaKind kind) override;

private:
    std::string deviceFolder_;
    std::chrono::milliseconds timeout_;
};

}  // namespace capture::platform
