#pragma once
// A compositing manager (xcompmgr, Debian package xcompmgr) started on a test's own X server and
// stopped when the test wants, so tests can see what the application does as a manager comes and
// goes while it runs. Header-only; the including test links Xlib through Platform.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace capture::test {

class X11Compositor {
public:
    // Starts `args` (xcompmgr and its options) on `display` and waits until it owns the
    // compositing selection.
    X11Compositor(::Display* display, const std::string& displayName, std::vector<std::string> args)
        : display_(display) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
        env.push_back("DISPLAY=" + displayName);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int devnull = open("/dev/null", O_WRONLY);
        posix_spawn_file_actions_adddup2(&actions, devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
        const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(devnull);
        if (rc != 0) throw std::runtime_error("cannot start " + args[0] + " (Debian: xcompmgr)");
        if (!waitUntil(true)) {
            stop();
            throw std::runtime_error(args[0] + " never took the compositing selection");
        }
    }
    ~X11Compositor() { stop(); }
    X11Compositor(const X11Compositor&) = delete;
    X11Compositor& operator=(const X11Compositor&) = delete;

    // Ends the manager and waits until the selection has no owner.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        waitUntil(false);
    }

    bool owned() const {
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
        return XGetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False)) != None;
    }

private:
    bool waitUntil(bool owner) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (owned() != owner) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    ::Display* display_;
    pid_t pid_ = 0;
};

}  // namespace capture::test
