#include "Platform/X11/X11ScreenStream.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <time.h>

#include <utility>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11Grabber.h"
#include "Platform/X11/X11Windows.h"

namespace capture::platform {

namespace {

// Idle frames kept for reuse: a frame goes out and one comes back per tick, so a few cover the
// writer's ups and downs; more would hold 33 MB each at 4K for nothing.
constexpr size_t kPooledFrames = 3;
// Shared segments whose frames are handed on without a copy: enough for the frames the writer has
// in hand at once (queued and the last one); beyond them, frames are copied into the pool.
constexpr size_t kLentSegments = 4;

// How often an area stream checks that its display is still there.
constexpr int64_t kLayoutCheckNs = 1'000'000'000;
// How long after one of our windows came or went its place is grabbed once more.
constexpr int64_t kOwnWindowRegrabNs = 150'000'000;

int64_t monotonicNow() {
    return MediaTime::now().nanoseconds();
}

void sleepUntil(int64_t ns) {
    timespec until{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace

X11ScreenStream::X11ScreenStream(ScreenStreamConfiguration configuration, std::string displayName)
    : config_(std::move(configuration)), displayName_(std::move(displayName)), excluded_(config_.excluded) {
    if (config_.fps < 1) config_.fps = 1;
}

X11ScreenStream::~X11ScreenStream() {
    stop();
}

void X11ScreenStream::start(FrameSink sink, StopHandler stopped) {
    if (thread_.joinable() || display_) return;
    try {
        display_ = std::make_unique<X11Display>(displayName_);
    } catch (const CaptureFileError&) {
        throw RecordingStreamError(RecordingStreamError::targetGone);
    }
    Display* dpy = display_->handle();
    grabber_ = std::make_unique<X11Grabber>(*display_);
    grabber_->setKeepsSegmentResident(true);
    grabber_->setPool(std::make_shared<ImageBufferPool>(kPooledFrames));
    grabber_->setLendsSegments(kLentSegments);

    Drawable watched = display_->root();
    if (config_.kind == ScreenStreamConfiguration::Kind::window) {
        bool found = false;
        {
            X11Display::ErrorTrap trap(*display_);
            topLevel_ = X11Windows::topLevelOf(*display_, config_.window);
            XWindowAttributes a{};
            if (topLevel_ && XGetWindowAttributes(dpy, topLevel_, &a) && !trap.failed()) {
                client_ = config_.window;
                // Destruction of either the window or the manager's frame around it ends the
                // stream; moves and resizes of the frame are what the stream follows.
                XSelectInput(dpy, topLevel_, StructureNotifyMask);
                if (client_ != topLevel_) XSelectInput(dpy, client_, StructureNotifyMask);
                found = !trap.failed();
            }
        }
        if (!found || !display_->ensureWindowPixmaps()) {
            grabber_.reset();
            display_.reset();
            throw RecordingStreamError(RecordingStreamError::targetGone);
        }
        watched = topLevel_;
    } else {
        Size root = display_->rootSize();
        Rect area =
            config_.pixels.standardized().integral().intersection(Rect(0, 0, root.width, root.height));
        if (area.isNull() || area.isEmpty()) {
            grabber_.reset();
            display_.reset();
            throw RecordingStreamError(RecordingStreamError::targetGone);
        }
        config_.pixels = area;
    }

    int damageError = 0;
    if (display_->hasFixes() && XDamageQueryExtension(dpy, &damageEvent_, &damageError)) {
        X11Display::ErrorTrap trap(*display_);
        damage_ = XDamageCreate(dpy, watched, XDamageReportNonEmpty);
        damageParts_ = XFixesCreateRegion(dpy, nullptr, 0);
        if (trap.failed()) damage_ = 0;
    } else {
        damageEvent_ = -1;
        logEvent("recording", "no damage extension: every tick grabs", Diagnostics::Level::warning);
    }
    if (config_.showsCursor && display_->hasFixes()) {
        int fixesError = 0;
        if (XFixesQueryExtension(dpy, &fixesEvent_, &fixesError))
            XFixesSelectCursorInput(dpy, display_->root(), XFixesDisplayCursorNotifyMask);
    }
    XFlush(dpy);

    sink_ = std::move(sink);
    stopped_ = std::move(stopped);
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void X11ScreenStream::updateExcluded(std::vector<uint32_t> windows) {
    std::lock_guard lock(excludedMutex_);
    excluded_ = std::move(windows);
    excludedChanged_ = true;
}

void X11ScreenStream::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) {
        Display* dpy = display_->handle();
        X11Display::ErrorTrap trap(*display_);
        if (damage_) XDamageDestroy(dpy, damage_);
        if (damageParts_) XFixesDestroyRegion(dpy, damageParts_);
        damage_ = damageParts_ = 0;
        grabber_.reset();
        trap.failed();
    }
    display_.reset();
}

bool X11ScreenStream::areaOnAMonitor() {
    if (config_.kind == ScreenStreamConfiguration::Kind::window) return true;
    for (const MonitorInfo& m : display_->monitors())
        if (m.pixels.contains(config_.pixels)) return true;
    return false;
}

bool X11ScreenStream::regionTouchesArea(unsigned long region) {
    if (config_.kind == ScreenStreamConfiguration::Kind::window) return true;
    int count = 0;
    XRectangle bounds{};
    XRectangle* rects = XFixesFetchRegionAndBounds(display_->handle(), region, &count, &bounds);
    bool touches = false;
    for (int i = 0; i < count && !touches; ++i)
        touches = Rect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).intersects(config_.pixels);
    if (rects) XFree(rects);
    return touches;
}

bool X11ScreenStream::drainEvents(bool& changed) {
    Display* dpy = display_->handle();
    bool damaged = false;
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (damageEvent_ >= 0 && event.type == damageEvent_ + XDamageNotify) {
            damaged = true;
        } else if (fixesEvent_ >= 0 && event.type == fixesEvent_ + XFixesCursorNotify) {
            changed = true;
        } else if (event.type == DestroyNotify) {
            const Window gone = event.xdestroywindow.window;
            if (gone == topLevel_ || gone == client_) return false;
        } else if (event.type == ConfigureNotify || event.type == MapNotify) {
            changed = true;
        }
    }
    if (damaged && damage_) {
        XDamageSubtract(dpy, damage_, 0, damageParts_);
        if (regionTouchesArea(damageParts_)) changed = true;
    }
    return true;
}

void X11ScreenStream::run() {
    const int64_t period = 1'000'000'000 / config_.fps;
    int64_t next = monotonicNow();
    bool first = true;
    std::optional<Point> lastPointer;
    std::exception_ptr failure;
    int64_t nextLayoutCheck = next + kLayoutCheckNs;
    std::vector<uint32_t> lastOwn;
    std::optional<int64_t> regrabAt;
    while (!stopping_) {
        sleepUntil(next);
        if (stopping_) break;
        // Frames carry the tick they were due at: the latest multiple of the period that has
        // come. A slow grab skips ticks rather than bunching frames closer than 1/fps.
        const int64_t now = monotonicNow();
        const int64_t tick = now - next >= period ? now - (now - next) % period : next;
        next = tick + period;

        bool changed = first || !damage_;
        std::vector<uint32_t> excluded;
        {
            std::lock_guard lock(excludedMutex_);
            if (excludedChanged_) changed = true;
            excludedChanged_ = false;
            excluded = excluded_;
        }
        if (!drainEvents(changed) || (tick >= nextLayoutCheck && !areaOnAMonitor())) {
            failure = std::make_exception_ptr(RecordingStreamError(RecordingStreamError::targetGone));
            break;
        }
        if (tick >= nextLayoutCheck) nextLayoutCheck = tick + kLayoutCheckNs;
        if (config_.showsCursor) {
            std::optional<Point> pointer = display_->pointer();
            if (pointer != lastPointer) changed = true;
            lastPointer = pointer;
        }
        if (config_.ownWindows) {
            // One of our windows came or went: its place is grabbed again, and once more a little
            // later, when a hidden window's unmap has surely reached the server.
            std::vector<uint32_t> own = config_.ownWindows();
            if (own != lastOwn) {
                lastOwn = std::move(own);
                changed = true;
                regrabAt = tick + kOwnWindowRegrabNs;
            } else if (regrabAt && tick >= *regrabAt) {
                changed = true;
                regrabAt.reset();
            }
        }
        if (!changed && config_.wantsFrame && config_.wantsFrame()) changed = true;
        if (!changed) {
            ++unchanged_;
            if (config_.marksStillTicks && !first && sink_) sink_(VideoSample{Image(), MediaTime::nanoseconds(tick)});
            continue;
        }
        Image frame;
        try {
            if (config_.kind == ScreenStreamConfiguration::Kind::window) {
                frame = grabber_->grabWindow(uint32_t(client_), config_.showsCursor);
            } else {
                X11Grabber::Options options;
                options.excluded = std::move(excluded);
                options.ownWindows = config_.ownWindows;
                if (config_.ownClient) options.ownClient = std::make_pair(config_.ownClient->base, config_.ownClient->mask);
                options.cursor = config_.showsCursor;
                frame = grabber_->grabArea(config_.pixels, options);
            }
        } catch (const std::exception& e) {
            if (config_.kind == ScreenStreamConfiguration::Kind::window &&
                !X11Windows::topLevelOf(*display_, uint32_t(client_))) {
                failure = std::make_exception_ptr(RecordingStreamError(RecordingStreamError::targetGone));
                break;
            }
            // An unmapped (minimised) window has no pixels for now: the writer holds the last
            // frame until it shows again.
            if (config_.marksStillTicks && !first && sink_) sink_(VideoSample{Image(), MediaTime::nanoseconds(tick)});
            continue;
        }
        first = false;
        ++delivered_;
        if (sink_) sink_(VideoSample{std::move(frame), MediaTime::nanoseconds(tick)});
    }
    if (failure) {
        logEvent("recording", "screen stream ended: the target is gone", Diagnostics::Level::error);
        if (stopped_) stopped_(failure);
    }
}

}  // namespace capture::platform
