#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyTable.h"

// Qt first: Xlib defines macros (Bool, Status, None) that Qt's headers must not see.
#include <QMetaObject>
#include <QSocketNotifier>
#include <map>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace capture::platform {

namespace {

// Xlib reports protocol errors through one process-wide handler; while a trap is open the
// errors of its display are collected instead of ending the process.
Display* gTrapDisplay = nullptr;
int gTrapError = 0;
XErrorHandler gPreviousHandler = nullptr;

int trapHandler(Display* display, XErrorEvent* event) {
    if (display == gTrapDisplay) {
        if (gTrapError == 0) gTrapError = event->error_code;
        return 0;
    }
    return gPreviousHandler ? gPreviousHandler(display, event) : 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);  // errors of earlier requests are not ours to catch
        gTrapDisplay = display_;
        gTrapError = 0;
        gPreviousHandler = XSetErrorHandler(trapHandler);
    }
    ~ErrorTrap() {
        if (!done_) finish();
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has answered every request made inside the trap; the first error.
    int finish() {
        XSync(display_, False);
        XSetErrorHandler(gPreviousHandler);
        gPreviousHandler = nullptr;
        gTrapDisplay = nullptr;
        done_ = true;
        return gTrapError;
    }

private:
    Display* display_;
    bool done_ = false;
};

constexpr unsigned kModifierBits =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
// Key events of one key closer together than this are its auto-repeat, as long as no release
// came between; a longer gap means a release was missed and the press is new.
constexpr unsigned long kRepeatGapMs = 1000;

}  // namespace

struct X11HotKeys::State {
    struct Grab {
        HotKeyId id;
        uint32_t keyCode = 0;
        uint32_t modifiers = 0;
        unsigned keycode = 0;        // X key code
        unsigned mask = 0;           // X modifier mask without the lock variants
        std::vector<unsigned> held;  // every mask grabbed, lock variants included
    };

    Display* display = nullptr;
    Window root = 0;
    unsigned altMask = Mod1Mask;
    unsigned superMask = Mod4Mask;
    unsigned numLockMask = 0;
    unsigned scrollLockMask = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    Handler handler;
    std::map<HotKeyRef, Grab> grabs;
    HotKeyRef nextRef = 1;
    std::map<unsigned, unsigned long> down;  // X key code of a pressed hot key → time of its last event

    unsigned ignorableMask() const { return LockMask | numLockMask | scrollLockMask; }

    void readModifierMapping() {
        altMask = 0;
        superMask = 0;
        numLockMask = 0;
        scrollLockMask = 0;
        XModifierKeymap* map = XGetModifierMapping(display);
        if (map) {
            for (int index = 0; index < 8; ++index) {
                for (int k = 0; k < map->max_keypermod; ++k) {
                    KeyCode code = map->modifiermap[index * map->max_keypermod + k];
                    if (code == 0) continue;
                    unsigned bit = 1u << index;
                    for (int level = 0; level < 2; ++level) {
                        KeySym sym = XkbKeycodeToKeysym(display, code, 0, level);
                        if (sym == XK_Num_Lock)
                            numLockMask |= bit;
                        else if (sym == XK_Scroll_Lock)
                            scrollLockMask |= bit;
                        else if ((sym == XK_Alt_L || sym == XK_Alt_R) && !altMask)
                            altMask = bit;
                        else if ((sym == XK_Super_L || sym == XK_Super_R) && !superMask)
                            superMask = bit;
                    }
                }
            }
            XFreeModifiermap(map);
        }
        if (!altMask) altMask = Mod1Mask;
        if (!superMask) superMask = Mod4Mask;
        // A lock that shares a bit with a real modifier cannot be told apart from it.
        numLockMask &= ~(altMask | superMask | ShiftMask | ControlMask);
        scrollLockMask &= ~(altMask | superMask | ShiftMask | ControlMask);
    }

    unsigned xMask(uint32_t modifiers) const {
        unsigned mask = 0;
        if (modifiers & KeyCodes::command) mask |= ControlMask;
        if (modifiers & KeyCodes::shift) mask |= ShiftMask;
        if (modifiers & KeyCodes::option) mask |= altMask;
        if (modifiers & KeyCodes::control) mask |= superMask;
        return mask;
    }

    std::vector<unsigned> variants(unsigned mask) const {
        std::vector<unsigned> locks;
        for (unsigned lock : {unsigned(LockMask), numLockMask, scrollLockMask})
            if (lock && !(lock & mask)) locks.push_back(lock);
        std::vector<unsigned> out;
        for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
            unsigned m = mask;
            for (size_t i = 0; i < locks.size(); ++i)
                if (subset & (1u << i)) m |= locks[i];
            out.push_back(m);
        }
        return out;
    }

    // Fills in the X key code and mask of a grab from its stored key; false when the key is not
    // on this keyboard.
    bool resolve(Grab& grab) const {
        auto sym = KeyCodes::keysym(grab.keyCode);
        if (!sym) return false;
        KeyCode code = XKeysymToKeycode(display, *sym);
        if (code == 0) return false;
        grab.keycode = code;
        grab.mask = xMask(grab.modifiers);
        return true;
    }

    bool grab(Grab& g) {
        std::vector<unsigned> masks = variants(g.mask);
        ErrorTrap trap(display);
        for (unsigned m : masks)
            XGrabKey(display, int(g.keycode), m, root, False, GrabModeAsync, GrabModeAsync);
        if (trap.finish() != 0) {
            g.held = masks;  // release whatever part of it we did get
            ungrab(g);
            return false;
        }
        g.held = std::move(masks);
        return true;
    }

    void ungrab(Grab& g) {
        if (g.held.empty()) return;
        ErrorTrap trap(display);
        for (unsigned m : g.held) XUngrabKey(display, int(g.keycode), m, root);
        trap.finish();
        g.held.clear();
    }

    bool holds(unsigned keycode, unsigned mask) const {
        for (const auto& [ref, g] : grabs)
            if (!g.held.empty() && g.keycode == keycode && g.mask == mask) return true;
        return false;
    }

    // Our own XSync calls may have read events into Xlib's queue; the notifier would not see them.
    void scheduleQueued(X11HotKeys* owner) {
        if (notifier && XQLength(display) > 0)
            QMetaObject::invokeMethod(
                notifier.get(), [owner] { owner->processEvents(); }, Qt::QueuedConnection);
    }

    void remap() {
        for (auto& [ref, g] : grabs) ungrab(g);
        readModifierMapping();
        for (auto& [ref, g] : grabs) {
            if (!resolve(g) || holds(g.keycode, g.mask) || !grab(g))
                logEvent("app",
                         "hot key lost after a keyboard change: key " + std::to_string(g.keyCode) +
                             " modifiers " + std::to_string(g.modifiers),
                         Diagnostics::Level::warning);
        }
        down.clear();
    }
};

X11HotKeys::X11HotKeys(const char* displayName) : d_(std::make_unique<State>()) {
    d_->display = XOpenDisplay(displayName);
    if (!d_->display) {
        logEvent("app", "hot keys unavailable: no X11 display", Diagnostics::Level::warning);
        return;
    }
    d_->root = DefaultRootWindow(d_->display);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(d_->display, True, &supported);
    d_->readModifierMapping();
    d_->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d_->display), QSocketNotifier::Read);
    QObject::connect(d_->notifier.get(), &QSocketNotifier::activated, d_->notifier.get(),
                     [this] { processEvents(); });
}

X11HotKeys::~X11HotKeys() {
    d_->notifier.reset();
    if (!d_->display) return;
    for (auto& [ref, g] : d_->grabs) d_->ungrab(g);
    XCloseDisplay(d_->display);
}

bool X11HotKeys::connected() const {
    return d_->display != nullptr;
}

std::optional<HotKeyRef> X11HotKeys::registerHotKey(uint32_t keyCode, uint32_t modifiers, HotKeyId id) {
    if (!d_->display) return std::nullopt;
    State::Grab g;
    g.id = id;
    g.keyCode = keyCode;
    g.modifiers = modifiers;
    if (!d_->resolve(g)) {
        logEvent("app", "hot key refused: key " + std::to_string(keyCode) + " is not on this keyboard",
                 Diagnostics::Level::warning);
        return std::nullopt;
    }
    // X lets one client grab the same combination twice; the hot-key contract does not.
    if (d_->holds(g.keycode, g.mask)) return std::nullopt;
    bool ok = d_->grab(g);
    d_->scheduleQueued(this);
    if (!ok) {
        logEvent("app",
                 "hot key refused: another program holds key " + std::to_string(keyCode) + " modifiers " +
                     std::to_string(modifiers),
                 Diagnostics::Level::warning);
        return std::nullopt;
    }
    HotKeyRef ref = d_->nextRef++;
    d_->grabs.emplace(ref, std::move(g));
    return ref;
}

void X11HotKeys::unregisterHotKey(HotKeyRef ref) {
    auto it = d_->grabs.find(ref);
    if (it == d_->grabs.end()) return;
    d_->ungrab(it->second);
    d_->down.erase(it->second.keycode);
    d_->grabs.erase(it);
    d_->scheduleQueued(this);
}

void X11HotKeys::installHandler(Handler handler) {
    d_->handler = std::move(handler);
}
void X11HotKeys::removeHandler() {
    d_->handler = nullptr;
}
bool X11HotKeys::hasHandler() const {
    return static_cast<bool>(d_->handler);
}

std::optional<uint32_t> X11HotKeys::keyCodeForScanCode(uint32_t scanCode) const {
    return keyCodeOfX11Keycode(d_->display, scanCode);
}

void X11HotKeys::processEvents() {
    if (!d_->display) return;
    while (XPending(d_->display) > 0) {
        XEvent event;
        XNextEvent(d_->display, &event);
        switch (event.type) {
            case KeyPress: {
                const XKeyEvent& key = event.xkey;
                unsigned state = key.state & kModifierBits & ~d_->ignorableMask();
                const State::Grab* match = nullptr;
                for (const auto& [ref, g] : d_->grabs)
                    if (!g.held.empty() && g.keycode == key.keycode && g.mask == state) match = &g;
                if (!match) break;
                auto previous = d_->down.find(key.keycode);
                bool repeat = previous != d_->down.end() && key.time - previous->second < kRepeatGapMs;
                d_->down[key.keycode] = key.time;
                if (repeat) break;
                HotKeyId id = match->id;
                Handler handler = d_->handler;  // the handler may change the registrations
                if (handler) handler(id);
                break;
            }
            case KeyRelease:
                d_->down.erase(event.xkey.keycode);
                break;
            case MappingNotify:
                XRefreshKeyboardMapping(&event.xmapping);
                if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier)
                    d_->remap();
                break;
            default:
                break;
        }
    }
}

}  // namespace capture::platform
