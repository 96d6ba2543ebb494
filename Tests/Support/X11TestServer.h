#pragma once
// A private X server for tests that need a screen of their own (size, monitors, windows, pixels)
// without disturbing the shared one: Xvfb picks a free display number itself (-displayfd), an
// optional openbox manages the windows. Also small helpers to make plain coloured windows, which
// the server paints by itself, so no event loop is needed. Header-only; the including test links
// Xlib through Platform.

#include "CaptureCore/Shared/Imaging/Image.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace capture::test {

class X11TestServer {
public:
    // `size` like "2560x1440"; starts openbox too when `windowManager` is set.
    explicit X11TestServer(const std::string& size, bool windowManager = true) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        std::string fd = std::to_string(fds[1]);
        std::string screen = size + "x24";
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp",
                                      "-noreset", "-extension", "GLX"};
        xvfb_ = spawn(args, fds[0]);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb did not start");
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) throw std::runtime_error("cannot open " + name_);
        if (windowManager) {
            wm_ = spawn({"openbox", "--sm-disable"}, -1, name_);
            waitFor([&] { return managerReady(); }, "openbox");
        }
    }

    ~X11TestServer() {
        if (display_) XCloseDisplay(display_);
        stop(wm_);
        stop(xvfb_);
    }

    X11TestServer(const X11TestServer&) = delete;
    X11TestServer& operator=(const X11TestServer&) = delete;

    const std::string& name() const { return name_; }
    ::Display* display() const { return display_; }
    ::Window root() const { return DefaultRootWindow(display_); }

    // Runs a command against this server and returns its exit status.
    int run(const std::vector<std::string>& args) {
        pid_t pid = spawn(args, -1, name_);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    template <class F>
    static void waitFor(F condition, const char* what, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) throw std::runtime_error(std::string("timed out: ") + what);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::vector<::Window> stacking() {
        std::vector<::Window> out;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        XSync(display_, False);
        if (XGetWindowProperty(display_, root(), XInternAtom(display_, "_NET_CLIENT_LIST_STACKING", False), 0, 4096,
                               False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data) {
            auto* items = reinterpret_cast<long*>(data);
            for (unsigned long i = 0; i < count; ++i) out.push_back(::Window(items[i]));
        }
        if (data) XFree(data);
        return out;
    }

    struct WindowSpec {
        int x = 0, y = 0, width = 100, height = 100;
        unsigned long rgb = 0xffffff;
        std::string netName;   // _NET_WM_NAME
        std::string wmName;    // WM_NAME
        std::string appClass;  // WM_CLASS class
        long pid = 0;          // _NET_WM_PID when positive
        bool overrideRedirect = false;

        WindowSpec title(std::string v) const { WindowSpec s = *this; s.netName = std::move(v); return s; }
        WindowSpec legacyTitle(std::string v) const { WindowSpec s = *this; s.wmName = std::move(v); return s; }
        WindowSpec app(std::string v) const { WindowSpec s = *this; s.appClass = std::move(v); return s; }
        WindowSpec owner(long v) const { WindowSpec s = *this; s.pid = v; return s; }
        WindowSpec unmanaged() const { WindowSpec s = *this; s.overrideRedirect = true; return s; }
    };

    static WindowSpec window(int x, int y, int width, int height, unsigned long rgb) {
        WindowSpec s;
        s.x = x;
        s.y = y;
        s.width = width;
        s.height = height;
        s.rgb = rgb;
        return s;
    }

    // Maps an undecorated window at the requested place and waits until the manager lists it.
    ::Window makeWindow(const WindowSpec& spec) {
        XSetWindowAttributes a{};
        a.background_pixel = spec.rgb;
        a.override_redirect = spec.overrideRedirect;
        ::Window w = XCreateWindow(display_, root(), spec.x, spec.y, unsigned(spec.width), unsigned(spec.height), 0,
                                   CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = spec.x;
        hints.y = spec.y;
        hints.width = spec.width;
        hints.height = spec.height;
        XSetWMNormalHints(display_, w, &hints);
        long motif[5] = {2, 0, 0, 0, 0};  // decorations: none
        Atom motifAtom = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
        XChangeProperty(display_, w, motifAtom, motifAtom, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(motif), 5);
        if (!spec.netName.empty())
            XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_NAME", False),
                            XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(spec.netName.data()), int(spec.netName.size()));
        if (!spec.wmName.empty()) XStoreName(display_, w, spec.wmName.c_str());
        if (!spec.appClass.empty()) {
            XClassHint hint{const_cast<char*>("test"), const_cast<char*>(spec.appClass.c_str())};
            XSetClassHint(display_, w, &hint);
        }
        if (spec.pid > 0) {
            long pid = spec.pid;
            XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
        }
        XMapRaised(display_, w);
        XSync(display_, False);
        if (spec.overrideRedirect) {
            waitFor([&] { return viewable(w); }, "override-redirect map");
        } else {
            // A manager that is still starting may drop the first map request: ask again.
            auto managed = [&] {
                auto s = stacking();
                return viewable(w) && std::find(s.begin(), s.end(), w) != s.end();
            };
            for (int attempt = 0;; ++attempt) {
                try {
                    waitFor(managed, "window managed", 500);
                    break;
                } catch (const std::runtime_error&) {
                    if (attempt == 8) throw;
                    XUnmapWindow(display_, w);
                    XMapRaised(display_, w);
                    XSync(display_, False);
                }
            }
        }
        return w;
    }

    bool viewable(::Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
    }

    // Sets the desktop background to a solid colour and publishes it as _XROOTPMAP_ID.
    void publishBackground(unsigned long rgb) {
        int screen = DefaultScreen(display_);
        Pixmap p = XCreatePixmap(display_, root(), unsigned(DisplayWidth(display_, screen)),
                                 unsigned(DisplayHeight(display_, screen)), unsigned(DefaultDepth(display_, screen)));
        GC gc = XCreateGC(display_, p, 0, nullptr);
        XSetForeground(display_, gc, rgb);
        XFillRectangle(display_, p, gc, 0, 0, unsigned(DisplayWidth(display_, screen)),
                       unsigned(DisplayHeight(display_, screen)));
        XFreeGC(display_, gc);
        XSetWindowBackgroundPixmap(display_, root(), p);
        XChangeProperty(display_, root(), XInternAtom(display_, "_XROOTPMAP_ID", False), XA_PIXMAP, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&p), 1);
        XClearWindow(display_, root());
        XSync(display_, False);
    }

    void setRootColor(unsigned long rgb) {
        XSetWindowBackground(display_, root(), rgb);
        XClearWindow(display_, root());
        XSync(display_, False);
    }

private:
    bool managerReady() {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        bool ok = XGetWindowProperty(display_, root(), XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                                     False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                  data && count == 1;
        if (data) XFree(data);
        // The manager announces itself before it takes over map requests.
        XWindowAttributes a{};
        XGetWindowAttributes(display_, root(), &a);
        return ok && (a.all_event_masks & SubstructureRedirectMask);
    }

    static pid_t spawn(const std::vector<std::string>& args, int closeFd, const std::string& display = {}) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
        int devnull = open("/dev/null", O_WRONLY);
        posix_spawn_file_actions_adddup2(&actions, devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(devnull);
        if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
        return pid;
    }

    static void stop(pid_t pid) {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }

    std::string name_;
    ::Display* display_ = nullptr;
    pid_t xvfb_ = 0;
    pid_t wm_ = 0;
};

// A server the whole test process works on: made as a static, it starts before main() opens the
// Qt application and ends after that has closed, and $DISPLAY names it for Qt and for the
// application the tests start.
struct ProcessX11Server {
    X11TestServer server;
    explicit ProcessX11Server(const std::string& size, bool windowManager = true) : server(size, windowManager) {
        setenv("DISPLAY", server.name().c_str(), 1);
        // The test's main would point DISPLAY at the server ctest allotted: this process keeps its own.
        unsetenv("CTEST_RESOURCE_GROUP_0_X11DISPLAYS");
    }
};

// A 0xRRGGBB colour as the opaque pixel our images hold.
inline PixelBGRA opaquePixel(unsigned long rgb) {
    return PixelBGRA{uint8_t(rgb & 0xff), uint8_t((rgb >> 8) & 0xff), uint8_t((rgb >> 16) & 0xff), 255};
}

// Reads one pixel of the root window as 0xRRGGBB.
inline unsigned long rootPixel(::Display* d, int x, int y) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return p;
}

}  // namespace capture::test
