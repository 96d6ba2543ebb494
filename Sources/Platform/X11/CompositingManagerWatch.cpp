#include "Platform/X11/CompositingManagerWatch.h"

// Qt first: Xlib's macros break Qt's headers.
#include <QGuiApplication>
#include <QSocketNotifier>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::platform {

struct CompositingManagerWatch::State {
    Display* display = nullptr;
    Atom selection = 0;
    int eventBase = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

CompositingManagerWatch* CompositingManagerWatch::shared() {
    // Never destroyed: it lives as long as the Qt main loop it reads on.
    static CompositingManagerWatch* watch = []() -> CompositingManagerWatch* {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
        auto* w = new CompositingManagerWatch();
        if (w->connected()) return w;
        delete w;
        return nullptr;
    }();
    return watch;
}

CompositingManagerWatch::CompositingManagerWatch(const char* displayName) : d_(std::make_unique<State>()) {
    d_->display = XOpenDisplay(displayName);
    if (!d_->display) return;
    int errorBase = 0;
    if (!XFixesQueryExtension(d_->display, &d_->eventBase, &errorBase)) {
        logEvent("app", "compositing manager changes not followed: no XFixes", Diagnostics::Level::warning);
        XCloseDisplay(d_->display);
        d_->display = nullptr;
        return;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d_->display));
    d_->selection = XInternAtom(d_->display, name.c_str(), False);
    XFixesSelectSelectionInput(d_->display, DefaultRootWindow(d_->display), d_->selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    running_ = XGetSelectionOwner(d_->display, d_->selection) != None;
    XFlush(d_->display);
    d_->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d_->display), QSocketNotifier::Read);
    QObject::connect(d_->notifier.get(), &QSocketNotifier::activated, this, [this] { processEvents(); });
}

CompositingManagerWatch::~CompositingManagerWatch() {
    d_->notifier.reset();
    if (d_->display) XCloseDisplay(d_->display);
}

bool CompositingManagerWatch::connected() const {
    return d_->display != nullptr;
}

bool CompositingManagerWatch::running() {
    if (!d_->display) return false;
    running_ = XGetSelectionOwner(d_->display, d_->selection) != None;
    return running_;
}

void CompositingManagerWatch::processEvents() {
    if (!d_->display) return;
    bool seen = false;
    while (XPending(d_->display) > 0) {
        XEvent event;
        XNextEvent(d_->display, &event);
        if (event.type != d_->eventBase + XFixesSelectionNotify) continue;
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection == d_->selection) seen = true;
    }
    if (!seen) return;
    const bool before = running_;
    // The owner as it is now: a manager replaced by another sends two notices.
    const bool now = running();
    logEvent("app", std::string("compositing manager ") + (now ? "running" : "stopped"));
    if (now != before) emit changed(now);
}

}  // namespace capture::platform
