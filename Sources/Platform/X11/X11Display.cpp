#include "Platform/X11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::platform {

namespace {

// Xlib reports errors through one process-wide handler. Traps are per thread and per connection;
// an error outside any trap on one of our connections is logged instead of ending the process.
thread_local std::vector<X11Display::ErrorTrap*> activeTraps;
std::once_flag handlerOnce;
XErrorHandler previousHandler = nullptr;
std::mutex ownDisplaysMutex;
std::vector<Display*> ownDisplays;

}  // namespace

int x11ErrorHandler(_XDisplay* display, void* eventPointer) {
    auto* event = static_cast<XErrorEvent*>(eventPointer);
    for (auto it = activeTraps.rbegin(); it != activeTraps.rend(); ++it) {
        if ((*it)->display_.handle() == display) {
            if ((*it)->error_ == 0) (*it)->error_ = event->error_code;
            return 0;
        }
    }
    bool ours;
    {
        std::lock_guard lock(ownDisplaysMutex);
        ours = std::find(ownDisplays.begin(), ownDisplays.end(), display) != ownDisplays.end();
    }
    if (!ours && previousHandler) return previousHandler(display, event);
    logEvent("capture",
             "X error " + std::to_string(int(event->error_code)) + " on request " +
                 std::to_string(int(event->request_code)) + "." + std::to_string(int(event->minor_code)),
             Diagnostics::Level::warning);
    return 0;
}

namespace {
int handlerThunk(Display* d, XErrorEvent* e) { return x11ErrorHandler(d, e); }
}  // namespace

namespace {
// Waits for the server only when a request sent has not been answered yet. Once the answer to the
// last request is read, every error before it has been handled too (the server answers in order),
// so a trap right after a reply (an image read, a query) costs no round trip of its own; a stream
// grabbing with own windows over the area sets up a dozen traps a frame.
void syncIfPending(Display* d) {
    if (LastKnownRequestProcessed(d) != XNextRequest(d) - 1) XSync(d, False);
}
}  // namespace

X11Display::ErrorTrap::ErrorTrap(X11Display& display) : display_(display) {
    syncIfPending(display_.handle());  // earlier requests' errors are not ours
    activeTraps.push_back(this);
}

X11Display::ErrorTrap::~ErrorTrap() {
    syncIfPending(display_.handle());
    activeTraps.erase(std::find(activeTraps.begin(), activeTraps.end(), this));
}

bool X11Display::ErrorTrap::failed() {
    syncIfPending(display_.handle());
    return error_ != 0;
}

X11Display::X11Display(const std::string& name) {
    std::call_once(handlerOnce, [] { previousHandler = XSetErrorHandler(handlerThunk); });
    display_ = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!display_) throw CaptureFileError(CaptureFileError::noAvailableContent);
    {
        std::lock_guard lock(ownDisplaysMutex);
        ownDisplays.push_back(display_);
    }
    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);

    int major = 0, minor = 0, eventBase = 0, errorBase = 0;
    Bool pixmaps = False;
    shm_ = XShmQueryVersion(display_, &major, &minor, &pixmaps);
    major = 0, minor = 2;
    composite_ = XCompositeQueryExtension(display_, &eventBase, &errorBase) &&
                 XCompositeQueryVersion(display_, &major, &minor) && (major > 0 || minor >= 2);
    render_ = XRenderQueryExtension(display_, &eventBase, &errorBase);
    shape_ = XShapeQueryExtension(display_, &eventBase, &errorBase);
    major = 5, minor = 0;
    fixes_ = XFixesQueryExtension(display_, &eventBase, &errorBase) &&
             XFixesQueryVersion(display_, &major, &minor) && major >= 2;
    if (XRRQueryExtension(display_, &eventBase, &errorBase)) {
        major = 1, minor = 5;
        if (XRRQueryVersion(display_, &major, &minor)) {
            randr15_ = major > 1 || (major == 1 && minor >= 5);
            randr12_ = major > 1 || (major == 1 && minor >= 2);
        }
    }
}

X11Display::~X11Display() {
    {
        std::lock_guard lock(ownDisplaysMutex);
        ownDisplays.erase(std::remove(ownDisplays.begin(), ownDisplays.end(), display_), ownDisplays.end());
    }
    // Closing the connection also ends our automatic redirection.
    XCloseDisplay(display_);
}

int X11Display::rootDepth() const { return DefaultDepth(display_, screen_); }

Size X11Display::rootSize() const {
    return Size{double(DisplayWidth(display_, screen_)), double(DisplayHeight(display_, screen_))};
}

unsigned long X11Display::atom(const char* name) {
    auto it = atoms_.find(name);
    if (it != atoms_.end()) return it->second;
    Atom a = XInternAtom(display_, name, False);
    atoms_.emplace(name, a);
    return a;
}

std::vector<MonitorInfo> X11Display::monitors() {
    std::vector<MonitorInfo> list;
    if (randr15_) {
        int count = 0;
        XRRMonitorInfo* infos = XRRGetMonitors(display_, root_, True, &count);
        RROutput primaryOutput = XRRGetOutputPrimary(display_, root_);
        for (int i = 0; i < count; ++i) {
            MonitorInfo m;
            m.id = uint32_t(infos[i].name);
            if (char* n = XGetAtomName(display_, infos[i].name)) {
                m.name = n;
                XFree(n);
            }
            m.pixels = Rect(infos[i].x, infos[i].y, infos[i].width, infos[i].height);
            m.primary = infos[i].primary;
            if (!m.primary && primaryOutput)
                for (int o = 0; o < infos[i].noutput; ++o)
                    if (infos[i].outputs[o] == primaryOutput) m.primary = true;
            if (m.pixels.width() > 0 && m.pixels.height() > 0) list.push_back(std::move(m));
        }
        if (infos) XRRFreeMonitors(infos);
    } else if (randr12_) {
        if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(display_, root_)) {
            RROutput primaryOutput = XRRGetOutputPrimary(display_, root_);
            for (int i = 0; i < res->noutput; ++i) {
                XRROutputInfo* out = XRRGetOutputInfo(display_, res, res->outputs[i]);
                if (!out) continue;
                if (out->connection == RR_Connected && out->crtc) {
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display_, res, out->crtc)) {
                        MonitorInfo m;
                        m.name = std::string(out->name, size_t(out->nameLen));
                        m.id = uint32_t(atom(m.name.c_str()));
                        m.pixels = Rect(crtc->x, crtc->y, crtc->width, crtc->height);
                        m.primary = res->outputs[i] == primaryOutput;
                        if (m.pixels.width() > 0 && m.pixels.height() > 0) list.push_back(std::move(m));
                        XRRFreeCrtcInfo(crtc);
                    }
                }
                XRRFreeOutputInfo(out);
            }
            XRRFreeScreenResources(res);
        }
    }
    if (list.empty()) {
        MonitorInfo m;
        m.name = "screen";
        m.id = uint32_t(atom("screen"));
        Size s = rootSize();
        m.pixels = Rect(0, 0, s.width, s.height);
        m.primary = true;
        list.push_back(std::move(m));
    }
    // The primary monitor leads; the rest keep the server's order. Without a primary the first is.
    auto primary = std::find_if(list.begin(), list.end(), [](const MonitorInfo& m) { return m.primary; });
    if (primary == list.end()) {
        list.front().primary = true;
    } else if (primary != list.begin()) {
        std::rotate(list.begin(), primary, primary + 1);
    }
    for (size_t i = 1; i < list.size(); ++i) list[i].primary = false;
    return list;
}

std::optional<Point> X11Display::pointer() {
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask))
        return std::nullopt;
    return Point{double(rootX), double(rootY)};
}

bool X11Display::compositingManagerRunning() {
    std::string selection = "_NET_WM_CM_S" + std::to_string(screen_);
    return XGetSelectionOwner(display_, atom(selection.c_str())) != 0;
}

bool X11Display::ensureWindowPixmaps() {
    if (!composite_) return false;
    if (redirected_ || compositingManagerRunning()) return true;
    ErrorTrap trap(*this);
    XCompositeRedirectSubwindows(display_, root_, CompositeRedirectAutomatic);
    if (trap.failed()) {
        logEvent("capture", "automatic window redirection refused", Diagnostics::Level::warning);
        return false;
    }
    redirected_ = true;
    return true;
}

}  // namespace capture::platform
