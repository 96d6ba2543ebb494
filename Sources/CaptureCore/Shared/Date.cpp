#include "CaptureCore/Shared/Date.h"

#include <chrono>

namespace capture {

Date Date::systemNow() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromUnixSeconds(std::chrono::duration<double>(now).count());
}

}  // namespace capture
