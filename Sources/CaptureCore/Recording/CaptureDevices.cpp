#include "CaptureCore/Recording/CaptureDevices.h"

#include <algorithm>

namespace capture {

namespace {
constexpr const char* kTexts[] = {
    "사용할 수 있는 마이크가 없어요.",
    "사용할 수 있는 카메라가 없어요.",
    "마이크 사용이 허용되지 않았어요.",
    "카메라 사용이 허용되지 않았어요.",
};
}  // namespace

std::string_view CaptureDeviceError::errorDescription(Code code) {
    return kTexts[code];
}
const char* CaptureDeviceError::what() const noexcept {
    return kTexts[code_];
}

namespace CaptureDevices {

std::optional<CaptureDevice> choose(const std::vector<CaptureDevice>& devices,
                                    const std::optional<std::string>& storedId,
                                    const std::optional<std::string>& defaultId) {
    auto find = [&](const std::optional<std::string>& id) -> const CaptureDevice* {
        if (!id) return nullptr;
        auto it =
            std::find_if(devices.begin(), devices.end(), [&](const CaptureDevice& d) { return d.id == *id; });
        return it == devices.end() ? nullptr : &*it;
    };
    if (const CaptureDevice* stored = find(storedId)) return *stored;
    if (const CaptureDevice* fallback = find(defaultId)) return *fallback;
    if (!devices.empty()) return devices.front();
    return std::nullopt;
}

}  // namespace CaptureDevices

}  // namespace capture
