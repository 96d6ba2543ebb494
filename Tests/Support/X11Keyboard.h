#pragma once
// The shared X server's keyboard, for the X11 test folders: a turn at it, and another X client
// that grabs keys on the root window and presses them through XTest as a user would.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#undef KeyPress  // an X event type; QEvent has one of the same name
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace capture::test {

// The keyboard and the root window's grabs are shared by every test on the server: every test
// that grabs keys or starts the application takes its turn.
class KeyboardTurn {
public:
    KeyboardTurn() {
        fd_ = ::open("/tmp/brisklet-x11-keyboard.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~KeyboardTurn() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
};

inline int gError = 0;
inline int recordError(Display*, XErrorEvent* e) {
    gError = e->error_code;
    return 0;
}

// Another X client on the same server.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }
    unsigned keycode(KeySym sym) const { return XKeysymToKeycode(display_, sym); }

    // The X error of grabbing the combination on the root window (0: granted, and kept).
    int grab(unsigned keycode, unsigned mask) {
        XSync(display_, False);
        gError = 0;
        XErrorHandler previous = XSetErrorHandler(recordError);
        XGrabKey(display_, int(keycode), mask, DefaultRootWindow(display_), False, GrabModeAsync,
                 GrabModeAsync);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return gError;
    }
    void ungrab(unsigned keycode, unsigned mask) {
        XUngrabKey(display_, int(keycode), mask, DefaultRootWindow(display_));
        XSync(display_, False);
    }
    // Whether the combination is free: grabs it and lets it go again.
    bool canGrab(unsigned keycode, unsigned mask) {
        if (grab(keycode, mask) != 0) return false;
        ungrab(keycode, mask);
        return true;
    }

    unsigned numLockMask() const {
        unsigned mask = 0;
        XModifierKeymap* map = XGetModifierMapping(display_);
        KeyCode numLock = XKeysymToKeycode(display_, XK_Num_Lock);
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            if (numLock && map->modifiermap[i] == numLock) mask |= 1u << (i / map->max_keypermod);
        XFreeModifiermap(map);
        return mask;
    }
    void setLocked(unsigned mask, bool on) {
        XkbLockModifiers(display_, XkbUseCoreKbd, mask, on ? mask : 0);
        XSync(display_, False);
    }
    unsigned lockedModifiers() const {
        XkbStateRec state;
        XkbGetState(display_, XkbUseCoreKbd, &state);
        return state.locked_mods;
    }

    // Presses the modifiers, then the key, and releases them in reverse order, as a hand would.
    // `hold` runs while everything is down.
    void press(std::vector<KeySym> modifiers, KeySym key, const std::function<void()>& hold = {}) {
        for (KeySym m : modifiers) XTestFakeKeyEvent(display_, keycode(m), True, CurrentTime);
        XTestFakeKeyEvent(display_, keycode(key), True, CurrentTime);
        XSync(display_, False);
        if (hold) hold();
        XTestFakeKeyEvent(display_, keycode(key), False, CurrentTime);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            XTestFakeKeyEvent(display_, keycode(*it), False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

// Types `text` key by key, as a hand would: letters (capitals with Shift), digits, and
// ' ', '.', '-', '/', '_' and '"'. Answers false, having typed nothing, for a character it has no key for.
inline bool typeText(OtherClient& keys, const std::string& text) {
    std::vector<std::pair<std::vector<KeySym>, KeySym>> strokes;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        std::vector<KeySym> modifiers;
        KeySym sym = NoSymbol;
        if (c == ' ') sym = XK_space;
        else if (c == '.') sym = XK_period;
        else if (c == '-') sym = XK_minus;
        else if (c == '/') sym = XK_slash;
        else if (c == '_') sym = XK_underscore, modifiers = {XK_Shift_L};
        else if (c == '"') sym = XK_apostrophe, modifiers = {XK_Shift_L};
        else if (std::isupper(u)) sym = XStringToKeysym(std::string(1, char(std::tolower(u))).c_str()), modifiers = {XK_Shift_L};
        else sym = XStringToKeysym(std::string(1, c).c_str());
        if (sym == NoSymbol) return false;
        strokes.emplace_back(std::move(modifiers), sym);
    }
    for (const auto& [modifiers, sym] : strokes) {
        keys.press(modifiers, sym);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

}  // namespace capture::test
