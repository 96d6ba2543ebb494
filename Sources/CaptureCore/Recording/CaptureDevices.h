#pragma once
// The microphones and cameras a recording can take its sound and its camera bubble from, and
// which of them a stored choice means today. A stored id is honoured only while that device is in
// the current list: a device that has gone, or an id of the other kind, falls back to the default
// device, and then to the first one listed.
//
// Thread: any (values and pure functions).

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

struct CaptureDevice {
    std::string id;    // stable across runs: what the preferences store
    std::string name;  // shown in the pickers

    friend bool operator==(const CaptureDevice&, const CaptureDevice&) = default;
};

// The failures of the microphone and camera sources, with the texts the user sees. A failure of
// the device itself (busy, refused by the system) travels as CaptureDeviceFailure.
class CaptureDeviceError : public std::exception {
public:
    enum Code { noMicrophone, noCamera, microphoneDenied, cameraDenied };

    CaptureDeviceError(Code code) : code_(code) {}
    Code code() const { return code_; }
    static std::string_view errorDescription(Code code);
    const char* what() const noexcept override;

    friend bool operator==(const CaptureDeviceError& a, const CaptureDeviceError& b) {
        return a.code_ == b.code_;
    }

private:
    Code code_;
};

// The system's own refusal of a device, passed on unchanged: its text, and whether it was a
// permission error (which is what answers an authorisation question with no).
class CaptureDeviceFailure : public std::exception {
public:
    CaptureDeviceFailure(std::string message, bool permission)
        : message_(std::move(message)), permission_(permission) {}
    bool permission() const { return permission_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    bool permission_;
};

namespace CaptureDevices {

// The device to open for a stored id: the listed device of that id, else the default one (when it
// is listed), else the first; none when the list is empty.
std::optional<CaptureDevice> choose(const std::vector<CaptureDevice>& devices,
                                    const std::optional<std::string>& storedId,
                                    const std::optional<std::string>& defaultId);

}  // namespace CaptureDevices

}  // namespace capture
