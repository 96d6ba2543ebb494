#pragma once
// Platform/X11: everything that speaks to the X server; the only folder with X11 headers.
// One Xlib connection of our own, with what the screen code asks of the server as a whole: the
// extensions, the RandR monitors, the pointer, atoms, trapping of protocol errors, and keeping
// window pixmaps available through XComposite. Xlib's headers stay out of this one: their macros
// (None, Bool, Window…) would leak into every includer.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "Platform/ScreenService.h"

struct _XDisplay;

namespace capture::platform {

class X11Display {
public:
    // Opens `name`, or $DISPLAY when it is empty. Throws CaptureFileError::noAvailableContent.
    explicit X11Display(const std::string& name = {});
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    _XDisplay* handle() const { return display_; }
    unsigned long root() const { return root_; }
    int screen() const { return screen_; }
    int rootDepth() const;
    Size rootSize() const;
    unsigned long atom(const char* name);

    // RandR 1.5 monitors, primary first; older servers give their CRTCs, the oldest the whole root.
    std::vector<MonitorInfo> monitors();
    std::optional<Point> pointer();

    bool hasShm() const { return shm_; }
    bool hasComposite() const { return composite_; }
    bool hasRender() const { return render_; }
    bool hasShape() const { return shape_; }
    bool hasFixes() const { return fixes_; }

    bool compositingManagerRunning();
    // Makes every top-level window keep its own pixmap: a compositing manager already does; without
    // one we redirect the root's children automatically (the screen looks the same). True when
    // window pixmaps can be named.
    bool ensureWindowPixmaps();
    // True when we redirected: the server then repaints uncovered areas itself, at once.
    bool redirectedByUs() const { return redirected_; }

    // Collects the protocol errors of this connection while it lives instead of letting Xlib end
    // the process. `failed()` waits for the server's answers first.
    class ErrorTrap {
    public:
        explicit ErrorTrap(X11Display& display);
        ~ErrorTrap();
        ErrorTrap(const ErrorTrap&) = delete;
        ErrorTrap& operator=(const ErrorTrap&) = delete;
        bool failed();
        int errorCode() const { return error_; }

    private:
        friend int x11ErrorHandler(_XDisplay*, void*);
        X11Display& display_;
        int error_ = 0;
    };

private:
    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;
    int screen_ = 0;
    bool shm_ = false, composite_ = false, render_ = false, shape_ = false, fixes_ = false;
    bool randr15_ = false, randr12_ = false;
    bool redirected_ = false;
    std::map<std::string, unsigned long> atoms_;
};

}  // namespace capture::platform
