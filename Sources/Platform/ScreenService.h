#pragma once
// What the screen source needs of the window system: the monitors, the windows with their owners
// and kinds, the pointer, and grabs of screen areas and of single windows. All rectangles here are
// window-system pixels with the origin at the top-left of the root window; the screen source turns
// them into global points. Controllers and tests reach the screen only through this interface.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::platform {

struct MonitorInfo {
    uint32_t id = 0;  // stable while the server runs (the monitor's name atom on X11)
    std::string name;
    Rect pixels;
    bool primary = false;

    friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

// The window manager's idea of what a window is for; only ordinary application windows are offered
// as capture targets, and desktops, docks and notifications can be left out of grabs.
enum class WindowKind { normal, dialog, utility, toolbar, menu, splash, dock, desktop, notification, tooltip, other };

struct WindowInfo {
    uint32_t id = 0;        // the application's own window
    uint32_t topLevel = 0;  // the root child that holds it (the manager's frame, or the window itself)
    Rect pixels;            // the top-level's outer rectangle
    std::string title;      // may be empty
    std::string appName;    // may be empty
    std::optional<int64_t> pid;
    bool local = true;  // runs on this machine (so its pid can be compared with ours)
    WindowKind kind = WindowKind::normal;
    bool managed = true;  // listed by the window manager (false: override-redirect popups and overlays)
    bool onScreen = true;  // mapped, viewable and not minimised
    std::optional<double> opacity;  // 0…1 when the window asks for one

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

struct ScreenContent {
    std::vector<MonitorInfo> monitors;  // primary first
    std::vector<WindowInfo> windows;    // managed windows front to back, then unmanaged ones
};

// The window the window manager says has the focus, with its owner where it names one.
struct ActiveWindow {
    uint32_t id = 0;
    std::optional<int64_t> pid;
    bool local = true;

    friend bool operator==(const ActiveWindow&, const ActiveWindow&) = default;
};

struct GrabRequest {
    Rect pixels;
    // Windows (their own ids or their top-levels) whose pixels must not appear: what lies beneath
    // them shows instead.
    std::vector<uint32_t> excluded;
    bool cursor = false;
    // Excluded windows unmapped a moment ago: a compositing manager that fades windows out may
    // still show them, so their area is composed from the other windows although they are gone.
    std::vector<uint32_t> leaving = {};
};

// Pixels of the screen kept by the window system: a copy made and shown there without travelling
// to us, read back an area at a time. Freed with the object.
class FrozenScreen {
public:
    virtual ~FrozenScreen() = default;
    // The copy's size in pixels.
    virtual Size size() const = 0;
    // Opaque pixels of `pixels` (top-left origin in the copy), clipped to the copy. Throws
    // CaptureFileError::noAvailableContent.
    virtual Image read(const Rect& pixels) = 0;
    // Readies `parent` (a native top-level window, not shown yet) to show the copy. The window
    // system may keep a copy of every top-level window of its own, for our grabs; one that shows a
    // frozen display has no use for it, and making it costs more than the whole display's copy.
    virtual void prepare(uint64_t parent) = 0;
    // Shows the copy in a window of its own filling `parent` (a native window) from its top-left
    // corner, in place of the one shown before; false when it cannot.
    virtual bool show(uint64_t parent) = 0;
    // Writes opaque pixels into the shown window with their top-left corner at `x`, `y`.
    virtual void draw(const Image& image, int x, int y) = 0;
};

class ScreenService {
public:
    virtual ~ScreenService() = default;
    virtual std::vector<MonitorInfo> monitors() = 0;
    // Throws CaptureFileError::noAvailableContent when the window system cannot be read.
    virtual ScreenContent content() = 0;
    virtual std::optional<Point> pointer() = 0;
    // The focused window; none when the window manager names none (or cannot say).
    virtual std::optional<ActiveWindow> activeWindow() { return std::nullopt; }
    // Opaque pixels of the area, at window-system resolution. Throws CaptureFileError.
    virtual Image grab(const GrabRequest& request) = 0;
    // The window's own pixels, also where other windows cover it. Throws CaptureFileError.
    virtual Image grabWindow(uint32_t window, bool cursor) = 0;
    // The area as `grab` would give it, copied and kept on the window system's side; none where
    // that copy would not be what `grab` gives (windows to leave out are showing, a compositing
    // manager draws the screen) or cannot be made.
    virtual std::unique_ptr<FrozenScreen> freeze(const GrabRequest&) { return nullptr; }
};

}  // namespace capture::platform
