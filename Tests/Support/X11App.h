#pragma once
// The real application on the test's X server in a home of its own, with the keyboard's turn and
// the user's hands; the process is ended with SIGTERM when the test is done. Header-only; link the
// app and XTest.

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/X11Keyboard.h"
#include "Support/X11User.h"

namespace capture::test {

// Waits, answering the X server meanwhile (the application may ask this process for the
// clipboard), until `launches` launches of the application in `h` have registered their hot keys:
// a launch is under way once they are.
inline bool keysRegistered(const AppHome& h, size_t launches = 1, int ms = 20000) {
    return waitForEvents([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= launches; }, ms);
}

struct X11App {
    KeyboardTurn turn;
    OtherClient other;
    X11User user{40};
    AppHome h;
    std::unique_ptr<Process> app;

    explicit X11App(const std::string& defaults = R"({"app.onboardingDone":true})") : h(defaults) {}
    ~X11App() {
        if (app && app->pid() > 0) {
            ::kill(app->pid(), SIGTERM);
            app->wait();
        }
    }
    X11App(const X11App&) = delete;
    X11App& operator=(const X11App&) = delete;

    // Starts the application and waits until its hot keys are registered.
    void start() {
        app = std::make_unique<Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_GT(app->pid(), 0);
        ASSERT_TRUE(keysRegistered(h)) << h.log() << h.output();
    }
};

}  // namespace capture::test
