#pragma once
// A private sound server for tests of the microphone: PulseAudio on a socket in a temporary folder,
// with one output (whose monitor is no microphone) and a 440 Hz sine source named "tone". While it
// lives, PULSE_SERVER points this process (and the pactl it runs) at it. Header-only.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/CommandOutput.h"
#include "Support/TempDir.h"

extern char** environ;

namespace capture::test {

class SineSoundServer {
public:
    SineSoundServer() {
        const std::string socket = dir_.file("native");
        server_ = "unix:" + socket;
        std::vector<std::string> args = {
            "pulseaudio",
            "-n",
            "--daemonize=no",
            "--exit-idle-time=-1",
            "--use-pid-file=no",
            "--disable-shm=yes",
            "--log-target=file:" + dir_.file("server.log"),
            "-L",
            "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
            "-L",
            "module-null-sink sink_name=speakers",
            "-L",
            "module-sine-source source_name=tone frequency=440",
        };
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The server keeps its state in its own home, never in the user's.
        std::vector<std::string> env = {"HOME=" + dir_.path(), "XDG_RUNTIME_DIR=" + dir_.path(),
                                        "XDG_CONFIG_HOME=" + dir_.path(), "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (::posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        if (const char* previous = std::getenv("PULSE_SERVER")) previous_ = previous;
        ::setenv("PULSE_SERVER", server_.c_str(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (pactl("info").find("Server Name") != std::string::npos) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~SineSoundServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (previous_)
            ::setenv("PULSE_SERVER", previous_->c_str(), 1);
        else
            ::unsetenv("PULSE_SERVER");
    }
    SineSoundServer(const SineSoundServer&) = delete;
    SineSoundServer& operator=(const SineSoundServer&) = delete;

    bool ready() const { return ready_; }
    const std::string& server() const { return server_; }
    std::string log() const { return commandOutput("cat '" + dir_.file("server.log") + "'"); }

    // pactl against this server; its standard output. Arguments are passed to the shell as given.
    std::string pactl(const std::string& arguments) const {
        return commandOutput("PULSE_SERVER='" + server_ + "' pactl " + arguments + " 2>/dev/null");
    }

private:
    TempDir dir_;
    std::string server_;
    std::optional<std::string> previous_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace capture::test
