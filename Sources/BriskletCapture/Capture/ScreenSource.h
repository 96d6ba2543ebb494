#pragma once
// The one place that knows what is on the screens: the displays, the windows a capture may target,
// a short-lived cache of the window system's content, the filter that leaves our own panels (and,
// when asked, desktop icons and widgets) out of display grabs, and the grabs themselves. Every
// rectangle here is in global points: origin at the bottom-left of the primary display, y up.
// Static state, main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Capture/CaptureSurface.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "Platform/ScreenGeometry.h"
#include "Platform/ScreenService.h"

namespace capture::app {

// What the capture preferences say about grabs.
struct ContentOptions {
    bool includeOwnApp = false;
    bool hideDesktopIcons = false;
    bool hideWidgets = false;
    // Desktop windows are only read when a filter has to name them.
    bool desktopFlag() const { return hideDesktopIcons || hideWidgets; }
};

namespace ScreenSource {

struct Display {
    uint32_t id = 0;
    Rect frame;
    double scale = 1;
    // The window system names no colour space, so this stays empty on X11.
    std::optional<std::string> colorSpace;

    friend bool operator==(const Display&, const Display&) = default;
};

struct Window {
    platform::WindowInfo source;  // what a grab targets
    Rect rect;
    std::string title;    // never empty
    std::string appName;  // may be empty
};

// The window system's content at one moment.
using Content = std::shared_ptr<const platform::ScreenContent>;

// Which display a grab shows and which windows it leaves out.
struct Filter {
    platform::MonitorInfo display;
    std::vector<uint32_t> excluded;
    // Our panels hidden a moment ago, which a fading compositing manager may still show.
    std::vector<uint32_t> leaving = {};
};

// How long after a panel was hidden a grab still keeps it out: longer than the fades of the
// usual compositing managers (xcompmgr and picom take about a third of a second).
inline constexpr double kFadeAllowance = 1.0;

// --- Set-up (the application wires these once; tests replace them) ---
// The window system; by default an X11 connection to $DISPLAY, opened at first use.
void setService(std::shared_ptr<platform::ScreenService> service);
// Pixels per point of a monitor by name; by default the device-pixel ratio of Qt's screen of that
// name, 1 when Qt has none.
void setScaleLookup(std::function<double(const std::string& monitorName)> lookup);
// Read afresh at every use; by default all off.
void setOptionsProvider(std::function<ContentOptions()> provider);
void setClock(std::shared_ptr<Clock> clock);
// Drops cache, pending load and service, and restores every default.
void reset();

// --- Displays and windows ---
std::vector<Display> displays();
std::optional<Display> pointerDisplay();
// The display of the monitor that the window system (and so Qt's screen) calls `monitorName`.
std::optional<Display> displayNamed(const std::string& monitorName);
Rect desktopBounds();
// The window system's pixels and global points of every monitor, for conversions at the edge of
// another service that speaks pixels (the accessibility bus).
platform::ScreenGeometry geometry();
// Starts loading content on the main thread's next turn unless fresh content or a load is there.
void prefetch();
// Cached (at most 3 seconds old), pending or newly loaded content. Throws CaptureFileError.
Content content();
void invalidate();
// Capturable windows, frontmost first. Throws CaptureFileError.
std::vector<Window> windows();
// The window that has the focus, as the window system names it; none when it names none.
std::optional<platform::ActiveWindow> activeWindow();

Content load(bool desktop);
void installObserver();
// The content's monitor for a display id; with `interactive`, an unknown id falls back to the
// first monitor (logged). Throws CaptureFileError::noAvailableContent without monitors.
platform::MonitorInfo resolveDisplay(uint32_t displayId, const Content& content, bool interactive);
Filter filter(const platform::MonitorInfo& display, const Content& content);

// --- Grabs ---
// One slice per display, in the order given. Throws CaptureFileError.
std::vector<CaptureSlice> captureDisplays(const std::vector<Display>& displays, bool cursor);
// A display's pixels frozen and kept by the window system (see platform::FrozenScreen).
struct FrozenDisplay {
    Rect frame;  // global points
    double scale = 1;
    std::shared_ptr<platform::FrozenScreen> screen;
};
// One per display, in the order given, as captureDisplays(displays, false) would show them; empty
// when any of them cannot be frozen that way (the caller grabs instead).
std::vector<FrozenDisplay> freezeDisplays(const std::vector<Display>& displays);
struct WindowImage {
    Image image;
    double scale = 1;
};
// The window's own pixels; with `interactive`, a failed or undersized grab falls back to the
// region of the window composed from the displays under it. Windows here cast no shadow, so
// `shadows` changes nothing.
WindowImage captureWindow(const Window& window, bool cursor, bool shadows, bool interactive);
// A display image whose longer side is `maxPixels`.
Image preview(const Display& display, int maxPixels);
// Only the pixels of `region` from each display under it, composed at the highest density.
CaptureComposition captureRegion(const Rect& region, bool cursor);
// The strips between displays of different scales that are on no screen, in the current layout,
// for CaptureSurface::composition.
CaptureSurface::ScaleGaps scaleGaps();

}  // namespace ScreenSource
}  // namespace capture::app
