#include "Platform/X11/X11InputMonitor.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <bitset>
#include <chrono>
#include <algorithm>
#include <cerrno>

#include "Platform/X11/X11KeyTable.h"

namespace capture::platform {

namespace {

// Buttons 4 to 7 are the wheel's steps, not presses.
bool isClickButton(int button) {
    return button >= 1 && button <= 255 && (button < 4 || button > 7);
}

}  // namespace

X11InputMonitor::X11InputMonitor(std::string display) : name_(std::move(display)) {}

X11InputMonitor::~X11InputMonitor() {
    stop();
}

bool X11InputMonitor::start(Options options, InputEvents events) {
    stop();
    Display* display = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
    if (!display) return false;
    if (options.buttons || options.keys) {
        int event = 0, error = 0, major = 2, minor = 2;
        if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &error) ||
            XIQueryVersion(display, &major, &minor) != Success) {
            XCloseDisplay(display);
            return false;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (options.buttons) {
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawButtonRelease);
        }
        if (options.keys) {
            XISetMask(bits, XI_RawKeyPress);
            XISetMask(bits, XI_RawKeyRelease);
        }
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    }
    XSync(display, False);
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        XCloseDisplay(display);
        return false;
    }
    display_ = display;
    options_ = options;
    events_ = std::move(events);
    thread_ = std::thread([this] { run(); });
    return true;
}

void X11InputMonitor::stop() {
    if (thread_.joinable()) {
        const char byte = 1;
        (void)!write(wake_[1], &byte, 1);
        thread_.join();
    }
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (display_) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    events_ = {};
}

void X11InputMonitor::run() {
    Display* d = display_;
    const Window root = DefaultRootWindow(d);
    X11KeyTable table(d);

    // Which modifier bit each keycode sets, and which keys and buttons are down now.
    unsigned char modifierOf[256] = {};
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        for (int mod = 0; mod < 8; ++mod)
            for (int i = 0; i < map->max_keypermod; ++i)
                if (KeyCode code = map->modifiermap[mod * map->max_keypermod + i]) modifierOf[code] |= 1u << mod;
        XFreeModifiermap(map);
    }
    std::bitset<256> keysDown, buttonsDown;
    char keymap[32] = {};
    XQueryKeymap(d, keymap);
    for (int code = 0; code < 256; ++code)
        if (keymap[code / 8] & (1 << (code % 8))) keysDown.set(size_t(code));

    auto pointer = [&](unsigned* mask) {
        Window r = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned state = 0;
        XQueryPointer(d, root, &r, &child, &rootX, &rootY, &x, &y, &state);
        if (mask) *mask = state;
        return Point{double(rootX), double(rootY)};
    };
    {
        unsigned state = 0;
        pointer(&state);
        if (state & Button1Mask) buttonsDown.set(1);
        if (state & Button2Mask) buttonsDown.set(2);
        if (state & Button3Mask) buttonsDown.set(3);
    }
    auto modifierState = [&] {
        unsigned state = 0;
        for (int code = 0; code < 256; ++code)
            if (keysDown.test(size_t(code))) state |= modifierOf[code];
        return state & ~unsigned(LockMask);
    };

    using Clock = std::chrono::steady_clock;
    const bool sampling = options_.sampleInterval > 0;
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(sampling ? options_.sampleInterval : 1.0));
    auto nextSample = Clock::now();

    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != opcode_) continue;
            if (!XGetEventData(d, cookie)) continue;
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            const int detail = raw->detail;
            const int type = cookie->evtype;
            const bool repeat = (raw->flags & XIKeyRepeat) != 0;
            XFreeEventData(d, cookie);
            if (detail < 0 || detail > 255) continue;
            switch (type) {
            case XI_RawButtonPress:
                if (!isClickButton(detail)) break;
                buttonsDown.set(size_t(detail));
                if (events_.pressed) events_.pressed(pointer(nullptr));
                break;
            case XI_RawButtonRelease:
                if (!isClickButton(detail)) break;
                buttonsDown.reset(size_t(detail));
                if (events_.released) events_.released(buttonsDown.any());
                break;
            case XI_RawKeyPress: {
                const unsigned held = modifierState();
                keysDown.set(size_t(detail));
                if (modifierOf[detail] || !events_.key) break;
                const std::optional<uint32_t> code = table.keyCode(unsigned(detail));
                if (!code) break;
                std::optional<std::string> characters;
                const KeySym sym = XkbKeycodeToKeysym(d, KeyCode(detail), 0, 0);
                if (sym >= 0x20 && sym <= 0x7e) characters = std::string(1, char(sym));
                events_.key(uint16_t(*code), characters, table.labelModifiers(held), repeat);
                break;
            }
            case XI_RawKeyRelease:
                keysDown.reset(size_t(detail));
                break;
            default:
                break;
            }
        }
        if (sampling && Clock::now() >= nextSample) {
            unsigned state = 0;
            const Point at = pointer(&state);
            if (events_.sampled) events_.sampled(at, (state & (Button1Mask | Button2Mask | Button3Mask)) != 0);
            nextSample += interval;
            // After a stall, sample again one interval from now rather than in a burst.
            if (nextSample < Clock::now()) nextSample = Clock::now() + interval;
        }
        int timeout = -1;
        if (sampling) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextSample - Clock::now()).count();
            timeout = int(std::max<long long>(0, left));
        }
        XFlush(d);
        if (XPending(d) > 0) continue;
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLERR | POLLHUP)) return;
    }
}

}  // namespace capture::platform
