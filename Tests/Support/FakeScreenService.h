#pragma once
// A scripted screen service: monitors and windows as the test sets them, counts of every request,
// grabs that return solid images of the requested size and remember what they were asked.

#include <functional>
#include <optional>

#include "CaptureCore/Files/CaptureFileError.h"
#include "Platform/ScreenService.h"

namespace capture::test {

class FakeScreenService : public platform::ScreenService {
public:
    std::vector<platform::MonitorInfo> monitorList;
    std::vector<platform::WindowInfo> windowList;
    std::optional<Point> pointerAt;
    int contentRequests = 0;
    int failingContentRequests = 0;  // the next this many content() calls throw
    std::vector<platform::GrabRequest> grabs;
    // Returned by grabWindow; when empty it throws noAvailableContent.
    std::function<Image(uint32_t)> windowImage;
    // A grab this answers true for throws noAvailableContent (a display that cannot be read).
    std::function<bool(const platform::GrabRequest&)> grabFails;
    std::optional<platform::ActiveWindow> active;

    std::vector<platform::MonitorInfo> monitors() override { return monitorList; }
    platform::ScreenContent content() override {
        ++contentRequests;
        if (failingContentRequests > 0) {
            --failingContentRequests;
            throw CaptureFileError(CaptureFileError::noAvailableContent);
        }
        return platform::ScreenContent{monitorList, windowList};
    }
    std::optional<Point> pointer() override { return pointerAt; }
    std::optional<platform::ActiveWindow> activeWindow() override { return active; }
    Image grab(const platform::GrabRequest& request) override {
        grabs.push_back(request);
        if (grabFails && grabFails(request)) throw CaptureFileError(CaptureFileError::noAvailableContent);
        return solid(int(request.pixels.width()), int(request.pixels.height()));
    }
    Image grabWindow(uint32_t window, bool) override {
        if (!windowImage) throw CaptureFileError(CaptureFileError::noAvailableContent);
        return windowImage(window);
    }

    static Image solid(int w, int h, PixelBGRA p = PixelBGRA{40, 80, 120, 255}) {
        ImageBuffer b(w, h);
        b.fill(p);
        return Image(std::move(b));
    }
};

}  // namespace capture::test
