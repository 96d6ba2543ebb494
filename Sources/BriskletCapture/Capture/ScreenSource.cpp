#include "BriskletCapture/Capture/ScreenSource.h"

#include <QGuiApplication>
#include <QScreen>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "CaptureCore/Capture/CaptureScale.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Imaging/ImageResampler.h"
#include "Platform/ScreenGeometry.h"
#include "Platform/WindowSystem.h"

namespace capture::app::ScreenSource {

namespace {

constexpr double kFreshSeconds = 3.0;

struct PendingLoad {
    bool desktop = false;
    bool cancelled = false;
    bool done = false;
    Content content;
};

struct Cache {
    Content content;
    Date date;
    bool desktop = false;
};

double qtScale(const std::string& name) {
    if (!QGuiApplication::instance()) return 1;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name().toStdString() == name) return screen->devicePixelRatio();
    return 1;
}

struct State {
    std::shared_ptr<platform::ScreenService> service;
    std::function<double(const std::string&)> scaleLookup = qtScale;
    std::function<ContentOptions()> options = [] { return ContentOptions{}; };
    std::shared_ptr<Clock> clock = SystemClock::shared();
    std::optional<Cache> cache;
    std::shared_ptr<PendingLoad> pending;
    bool observer = false;
};

State& state() {
    static State s;
    return s;
}

platform::ScreenService& service() {
    State& s = state();
    if (!s.service) s.service = platform::windowSystem::screenService();
    return *s.service;
}

bool fresh(const Cache& cache) { return state().clock->now().secondsSince(cache.date) <= kFreshSeconds; }

int64_t ownPid() { return int64_t(getpid()); }

bool ownWindow(const platform::WindowInfo& w) { return w.local && w.pid && *w.pid == ownPid(); }

bool isChrome(const platform::WindowInfo& w) {
    return ChromeWindows::contains(w.id) || ChromeWindows::contains(w.topLevel);
}

// Ordinary application windows: what the window server would put in its normal layer.
bool ordinaryKind(platform::WindowKind k) {
    return k == platform::WindowKind::normal || k == platform::WindowKind::dialog ||
           k == platform::WindowKind::utility;
}

struct Layout {
    std::vector<platform::MonitorInfo> monitors;
    platform::ScreenGeometry geometry;
    std::vector<double> scales;
};

Layout layoutOf(std::vector<platform::MonitorInfo> monitors) {
    std::vector<platform::ScreenGeometry::Monitor> geo;
    std::vector<double> scales;
    for (const platform::MonitorInfo& m : monitors) {
        double dpr = state().scaleLookup(m.name);
        // Frames are pixels over the device-pixel ratio, so the mode over the frame gives it back.
        Size pixels = m.pixels.size;
        Size frame{pixels.width / std::max(dpr, 1.0), pixels.height / std::max(dpr, 1.0)};
        double scale = CaptureScale::outputScale(std::nullopt, pixels, frame, dpr);
        geo.push_back({m.pixels, scale});
        scales.push_back(scale);
    }
    return Layout{std::move(monitors), platform::ScreenGeometry(std::move(geo)), std::move(scales)};
}

Display displayOf(const Layout& layout, size_t i) {
    return Display{layout.monitors[i].id, layout.geometry.frame(i), layout.scales[i], std::nullopt};
}

long roundHalfAway(double v) { return long(std::round(v)); }

}  // namespace

void setService(std::shared_ptr<platform::ScreenService> s) {
    invalidate();
    state().service = std::move(s);
}

void setScaleLookup(std::function<double(const std::string&)> lookup) {
    state().scaleLookup = lookup ? std::move(lookup) : qtScale;
}

void setOptionsProvider(std::function<ContentOptions()> provider) {
    state().options = provider ? std::move(provider) : [] { return ContentOptions{}; };
}

void setClock(std::shared_ptr<Clock> clock) { state().clock = clock ? std::move(clock) : SystemClock::shared(); }

void reset() {
    invalidate();
    State& s = state();
    s.service.reset();
    s.scaleLookup = qtScale;
    s.options = [] { return ContentOptions{}; };
    s.clock = SystemClock::shared();
}

std::vector<Display> displays() {
    Layout layout = layoutOf(service().monitors());
    std::vector<Display> out;
    for (size_t i = 0; i < layout.monitors.size(); ++i) out.push_back(displayOf(layout, i));
    return out;
}

std::optional<Display> pointerDisplay() {
    Layout layout = layoutOf(service().monitors());
    if (layout.monitors.empty()) return std::nullopt;
    if (auto pixel = service().pointer()) {
        Point p = layout.geometry.globalFromPixels(*pixel);
        for (size_t i = 0; i < layout.monitors.size(); ++i)
            if (layout.geometry.frame(i).contains(p)) return displayOf(layout, i);
    }
    return displayOf(layout, 0);
}

std::optional<Display> displayNamed(const std::string& monitorName) {
    Layout layout = layoutOf(service().monitors());
    for (size_t i = 0; i < layout.monitors.size(); ++i)
        if (layout.monitors[i].name == monitorName) return displayOf(layout, i);
    return std::nullopt;
}

platform::ScreenGeometry geometry() {
    return layoutOf(service().monitors()).geometry;
}

Rect desktopBounds() {
    Rect bounds = Rect::null();
    for (const Display& d : displays()) bounds = bounds.unionWith(d.frame);
    return bounds;
}

void installObserver() {
    State& s = state();
    if (s.observer) return;
    auto* app = qobject_cast<QGuiApplication*>(QGuiApplication::instance());
    if (!app) return;
    s.observer = true;
    auto watch = [](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, [] { invalidate(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, [watch](QScreen* screen) {
        watch(screen);
        invalidate();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, [] { invalidate(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, [] { invalidate(); });
}

Content load(bool desktop) {
    auto raw = std::make_shared<platform::ScreenContent>(service().content());
    if (!desktop) {
        auto& w = raw->windows;
        w.erase(std::remove_if(w.begin(), w.end(),
                               [](const platform::WindowInfo& i) { return i.kind == platform::WindowKind::desktop; }),
                w.end());
    }
    Content content = raw;
    state().cache = Cache{content, state().clock->now(), desktop};
    return content;
}

void prefetch() {
    installObserver();
    State& s = state();
    if (s.cache && fresh(*s.cache)) return;
    if (s.pending) return;
    auto pending = std::make_shared<PendingLoad>();
    pending->desktop = s.options().desktopFlag();
    s.pending = pending;
    MainActor::post([pending] {
        if (pending->cancelled || pending->done) return;
        pending->done = true;
        try {
            pending->content = load(pending->desktop);
        } catch (const std::exception&) {
            // content() loads again and reports the failure.
        }
    });
}

Content content() {
    installObserver();
    State& s = state();
    const bool desktop = s.options().desktopFlag();
    if (s.cache && s.cache->desktop == desktop && fresh(*s.cache)) return s.cache->content;
    if (auto pending = std::exchange(s.pending, nullptr)) {
        // Taking the load over: if it has not run yet, run it now instead of on the next turn.
        if (!pending->done && !pending->cancelled) {
            pending->done = true;
            try {
                pending->content = load(pending->desktop);
            } catch (const std::exception&) {
            }
        }
        if (pending->content && s.cache && s.cache->desktop == desktop) return pending->content;
    }
    try {
        return load(desktop);
    } catch (const std::exception&) {
        // One more request, not cached.
        auto raw = std::make_shared<platform::ScreenContent>(service().content());
        return raw;
    }
}

void invalidate() {
    State& s = state();
    s.cache.reset();
    if (s.pending) s.pending->cancelled = true;
    s.pending.reset();
}

std::vector<Window> windows() {
    Content c = content();
    const bool includeOwnApp = state().options().includeOwnApp;
    Layout layout = layoutOf(service().monitors());
    std::vector<Rect> frames;
    for (size_t i = 0; i < layout.monitors.size(); ++i) frames.push_back(layout.geometry.frame(i));

    std::vector<Window> out;
    for (const platform::WindowInfo& w : c->windows) {
        if (!w.managed || !w.onScreen) continue;
        if (isChrome(w)) continue;
        if (!ordinaryKind(w.kind)) continue;
        if (w.opacity && !(*w.opacity > 0)) continue;
        Rect rect = layout.geometry.globalFromPixels(w.pixels);
        if (!(rect.width() > 32) || !(rect.height() > 32)) continue;
        if (!includeOwnApp && ownWindow(w)) continue;
        if (std::none_of(frames.begin(), frames.end(), [&](const Rect& f) { return f.intersects(rect); })) continue;
        Window window{w, rect, w.title, w.appName};
        if (window.title.empty()) window.title = w.appName.empty() ? "창" : w.appName;
        out.push_back(std::move(window));
    }
    return out;
}

std::optional<platform::ActiveWindow> activeWindow() { return service().activeWindow(); }

platform::MonitorInfo resolveDisplay(uint32_t displayId, const Content& c, bool interactive) {
    for (const platform::MonitorInfo& m : c->monitors)
        if (m.id == displayId) return m;
    if (interactive && !c->monitors.empty()) {
        logEvent("capture", "display " + std::to_string(displayId) + " not found, using first display",
                 Diagnostics::Level::warning);
        return c->monitors.front();
    }
    throw CaptureFileError(CaptureFileError::noAvailableContent);
}

Filter filter(const platform::MonitorInfo& display, const Content& c) {
    const ContentOptions options = state().options();
    Filter f{display, {}};
    for (const platform::WindowInfo& w : c->windows) {
        bool leaveOut = false;
        if (ownWindow(w)) leaveOut = !options.includeOwnApp || isChrome(w) || !w.onScreen;
        if (options.hideDesktopIcons && w.kind == platform::WindowKind::desktop) leaveOut = true;
        if (options.hideWidgets &&
            (w.kind == platform::WindowKind::dock || w.kind == platform::WindowKind::notification))
            leaveOut = true;
        if (leaveOut) f.excluded.push_back(w.id);
    }
    // Panels shown since the content was read are left out all the same.
    for (int64_t number : ChromeWindows::numbers())
        if (number > 0 && number <= int64_t(UINT32_MAX)) f.excluded.push_back(uint32_t(number));
    std::sort(f.excluded.begin(), f.excluded.end());
    f.excluded.erase(std::unique(f.excluded.begin(), f.excluded.end()), f.excluded.end());
    for (int64_t number : ChromeWindows::leavingWithin(kFadeAllowance))
        if (number > 0 && number <= int64_t(UINT32_MAX)) f.leaving.push_back(uint32_t(number));
    return f;
}

std::vector<CaptureSlice> captureDisplays(const std::vector<Display>& list, bool cursor) {
    if (list.empty()) throw CaptureFileError(CaptureFileError::noAvailableContent);
    Content c = content();
    std::vector<Filter> filters;
    for (const Display& d : list) filters.push_back(filter(resolveDisplay(d.id, c, true), c));
    // One connection grabs one display after the other, so the slices come back in display order.
    std::vector<CaptureSlice> slices;
    for (size_t i = 0; i < list.size(); ++i) {
        platform::GrabRequest request{filters[i].display.pixels, filters[i].excluded, cursor,
                                      filters[i].leaving};
        Image image = service().grab(request);
        slices.push_back(CaptureSlice{image.withScale(list[i].scale), list[i].frame});
    }
    return slices;
}

std::vector<FrozenDisplay> freezeDisplays(const std::vector<Display>& list) {
    if (list.empty()) return {};
    Content c = content();
    std::vector<FrozenDisplay> frozen;
    for (const Display& d : list) {
        const Filter f = filter(resolveDisplay(d.id, c, true), c);
        std::unique_ptr<platform::FrozenScreen> screen =
            service().freeze(platform::GrabRequest{f.display.pixels, f.excluded, false, f.leaving});
        if (!screen) return {};
        frozen.push_back(FrozenDisplay{d.frame, d.scale, std::move(screen)});
    }
    return frozen;
}

WindowImage captureWindow(const Window& window, bool cursor, bool /*shadows*/, bool interactive) {
    const Point centre{window.rect.midX(), window.rect.midY()};
    std::vector<Display> all = displays();
    std::optional<Display> home;
    for (const Display& d : all)
        if (d.frame.contains(centre)) {
            home = d;
            break;
        }
    if (!home) home = pointerDisplay();
    const double scale = home ? home->scale : 1.0;

    try {
        Image image = service().grabWindow(window.source.id, cursor);
        if (image.width() >= 0.75 * window.rect.width() * scale && image.height() >= 0.75 * window.rect.height() * scale)
            return WindowImage{image.withScale(scale), scale};
        throw CaptureFileError(CaptureFileError::noAvailableContent);
    } catch (const CaptureFileError& error) {
        if (!interactive) throw;
        logEvent("capture", std::string("window capture fell back to region: ") + error.what(),
                 Diagnostics::Level::warning);
    }
    std::vector<Display> under;
    for (const Display& d : all)
        if (d.frame.intersects(window.rect)) under.push_back(d);
    if (under.empty()) throw CaptureFileError(CaptureFileError::noAvailableContent);
    CaptureComposition composed =
        CaptureSurface::composition(window.rect, captureDisplays(under, cursor), true, scaleGaps());
    return WindowImage{composed.image, composed.scale};
}

Image preview(const Display& display, int maxPixels) {
    Content c = content();
    Filter f = filter(resolveDisplay(display.id, c, true), c);
    const double longer = std::max(display.frame.width(), display.frame.height());
    if (!(longer > 0) || maxPixels < 1) throw CaptureFileError(CaptureFileError::noAvailableContent);
    const int width = int(std::max(1L, roundHalfAway(maxPixels / longer * display.frame.width())));
    const int height = int(std::max(1L, roundHalfAway(maxPixels / longer * display.frame.height())));
    Image full = service().grab(platform::GrabRequest{f.display.pixels, f.excluded, false, f.leaving});
    ImageBuffer small = ImageResampler::resized(full, width, height, ImageResampler::Filter::bilinear);
    return Image(std::move(small), ColorSpace::sRGB(), width / display.frame.width());
}

CaptureComposition captureRegion(const Rect& regionIn, bool cursor) {
    const Rect region = regionIn.standardized();
    std::vector<Display> all = displays();
    Content c = content();
    std::vector<CaptureSlice> slices;
    for (const Display& d : all) {
        if (!d.frame.intersects(region)) continue;
        platform::MonitorInfo monitor = resolveDisplay(d.id, c, true);
        auto crop = CaptureScale::pixelCropRect(region, d.frame, monitor.pixels.size);
        if (!crop) continue;
        Filter f = filter(monitor, c);
        Rect pixels = crop->offsetBy(monitor.pixels.minX(), monitor.pixels.minY());
        Image image = service().grab(platform::GrabRequest{pixels, f.excluded, cursor, f.leaving});
        // The slice covers exactly the grabbed pixels, at the display's own density.
        double px = monitor.pixels.width() / d.frame.width(), py = monitor.pixels.height() / d.frame.height();
        double top = d.frame.maxY() - crop->minY() / py;
        Rect bounds(d.frame.minX() + crop->minX() / px, top - crop->height() / py, crop->width() / px,
                    crop->height() / py);
        slices.push_back(CaptureSlice{image.withScale(d.scale), bounds});
    }
    if (slices.empty()) throw CaptureFileError(CaptureFileError::invalidRegion);
    return CaptureSurface::composition(region, std::move(slices), true, scaleGaps());
}

CaptureSurface::ScaleGaps scaleGaps() {
    Layout layout = layoutOf(service().monitors());
    std::vector<Rect> frames, pixels;
    for (size_t i = 0; i < layout.monitors.size(); ++i) {
        frames.push_back(layout.geometry.frame(i));
        pixels.push_back(layout.monitors[i].pixels);
    }
    return CaptureSurface::ScaleGaps(frames, pixels);
}

}  // namespace capture::app::ScreenSource
