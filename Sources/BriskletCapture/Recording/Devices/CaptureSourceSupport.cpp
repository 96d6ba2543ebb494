#include "BriskletCapture/Recording/Devices/CaptureSourceSupport.h"

#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Shared/Concurrency.h"

namespace capture::app {

CaptureSourceNotice busNotice() {
    return [](const std::string& title, const std::string& detail) {
        if (AppBus::shared().notify) AppBus::shared().notify(title, detail);
    };
}

void postNotice(const CaptureSourceNotice& notice, std::string title, std::string detail) {
    if (!notice) return;
    MainActor::post(
        [notice, title = std::move(title), detail = std::move(detail)] { notice(title, detail); });
}

}  // namespace capture::app
