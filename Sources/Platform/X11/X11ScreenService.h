#pragma once
// The screen service over an X11 connection of its own: RandR monitors, the managed windows,
// the pointer, and grabs that leave the requested windows out.

#include <memory>
#include <string>

#include "Platform/ScreenService.h"
#include "Platform/X11/X11Grabber.h"

namespace capture::platform {

class X11Display;

class X11ScreenService : public ScreenService {
public:
    // Connects to `displayName` ($DISPLAY when empty) and, unless a compositing manager runs,
    // redirects the top-level windows so each keeps its own pixels. Throws
    // CaptureFileError::noAvailableContent when the display cannot be opened.
    explicit X11ScreenService(const std::string& displayName = {});
    ~X11ScreenService() override;

    std::vector<MonitorInfo> monitors() override;
    ScreenContent content() override;
    std::optional<Point> pointer() override;
    std::optional<ActiveWindow> activeWindow() override;
    Image grab(const GrabRequest& request) override;
    Image grabWindow(uint32_t window, bool cursor) override;
    std::unique_ptr<FrozenScreen> freeze(const GrabRequest& request) override;

    // For tests and benchmarks: forces one way of leaving windows out, and tells which one ran.
    void setExclusion(X11Grabber::Exclusion exclusion) { exclusion_ = exclusion; }
    X11Grabber::Path lastPath() const;
    X11Display& display() { return *display_; }

private:
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<X11Grabber> grabber_;
    X11Grabber::Exclusion exclusion_ = X11Grabber::Exclusion::automatic;
};

}  // namespace capture::platform
