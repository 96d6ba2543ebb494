#pragma once
// A private sound server for tests of audio capture: PulseAudio in its own runtime folder with one
// null sink (the default output, whose monitor hears whatever is played into it) and a socket of
// its own, so nothing reaches or reads the machine's real audio. Also a sine tone played into it
// with paplay. Header-only.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Support/TempDir.h"

extern char** environ;

namespace capture::test {

class PrivatePulseAudio {
public:
    static constexpr const char* kSink = "brisklet_test";

    PrivatePulseAudio() {
        mkdir(dir_.file("runtime").c_str(), 0700);
        socket_ = dir_.file("native");
        server_ = "unix:" + socket_;
        pid_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                      "--disable-shm=yes", "-L",
                      "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1", "-L",
                      std::string("module-null-sink rate=48000 sink_name=") + kSink});
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (run({"pactl", "--server=" + server_, "info"}) != 0) {
            if (std::chrono::steady_clock::now() > end) throw std::runtime_error("pulseaudio did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // An idle null sink renders in long blocks and a new listener waits for the current one to
        // end (up to about two seconds). A listener with a short latency, kept for the server's
        // life, holds it to short blocks; it is warm once it has heard something.
        const std::string heard = dir_.file("keeper.raw");
        keeper_ = spawn(
            {"parec", "--server=" + server_, "--device=" + monitor(), "--latency-msec=10", "--raw", heard});
        while (fileSize(heard) <= 0) {
            if (std::chrono::steady_clock::now() > end)
                throw std::runtime_error("the null sink stays silent");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~PrivatePulseAudio() {
        stopTone();
        stop(voice_);
        stop(keeper_);
        kill();
    }
    PrivatePulseAudio(const PrivatePulseAudio&) = delete;
    PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

    // The address libpulse clients are given.
    const std::string& server() const { return server_; }
    std::string monitor() const { return std::string(kSink) + ".monitor"; }

    // Plays a sine of `hertz` into the null sink for `seconds`, in the background.
    void playTone(double hertz, double seconds) {
        stopTone();
        tone_ = play(hertz, seconds, kSink);
    }
    void stopTone() { stop(tone_); }

    // A microphone `name` that hears a sine of `hertz` for `seconds` from now: a source of its own
    // over a second null sink's monitor (a monitor itself is no microphone). The server's sine
    // source is no stand-in: it hands out two seconds at a time, whatever its reader asks for.
    void addSingingMicrophone(const std::string& name, double hertz, double seconds) {
        const std::string sink = name + "_voice";
        if (run({"pactl", "--server=" + server_, "load-module", "module-null-sink", "rate=48000",
                 "sink_name=" + sink}) != 0 ||
            run({"pactl", "--server=" + server_, "load-module", "module-remap-source", "master=" + sink + ".monitor",
                 "source_name=" + name}) != 0)
            throw std::runtime_error("cannot add the microphone " + name);
        stop(voice_);
        voice_ = play(hertz, seconds, sink);
    }
    // Ends the server at once, as a crash would.
    void kill() { stop(pid_, SIGKILL); }

    int run(const std::vector<std::string>& args) {
        pid_t pid = spawn(args);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static void writeSine(const std::string& path, double hertz, double seconds) {
        const int rate = 48000, channels = 2;
        const auto frames = uint32_t(seconds * rate);
        std::vector<int16_t> data(size_t(frames) * channels);
        for (uint32_t i = 0; i < frames; ++i) {
            auto v = int16_t(std::lround(12000 * std::sin(2 * M_PI * hertz * i / rate)));
            data[size_t(i) * 2] = data[size_t(i) * 2 + 1] = v;
        }
        std::ofstream out(path, std::ios::binary);
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        const uint32_t bytes = uint32_t(data.size() * 2);
        out.write("RIFF", 4);
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(channels);
        u32(rate);
        u32(rate * channels * 2);
        u16(channels * 2);
        u16(16);
        out.write("data", 4);
        u32(bytes);
        out.write(reinterpret_cast<const char*>(data.data()), bytes);
    }

    pid_t play(double hertz, double seconds, const std::string& sink) {
        const std::string path = dir_.file(sink + ".wav");
        writeSine(path, hertz, seconds);
        // A short buffer, as a player that keeps its sound in step with its picture asks for.
        return spawn({"paplay", "--server=" + server_, "--device=" + sink, "--latency-msec=20", path});
    }

    static long long fileSize(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
    }

    pid_t spawn(const std::vector<std::string>& args) const {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The server's runtime, state and home are the test's own folder.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v(*e);
            if (v.rfind("HOME=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
                v.rfind("PULSE_", 0) == 0 || v.rfind("DISPLAY=", 0) == 0)
                continue;
            env.push_back(v);
        }
        env.push_back("HOME=" + dir_.path());
        env.push_back("XDG_RUNTIME_DIR=" + dir_.file("runtime"));
        env.push_back("PULSE_RUNTIME_PATH=" + dir_.file("runtime"));
        env.push_back("PULSE_STATE_PATH=" + dir_.file("state"));
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
        return pid;
    }

    static void stop(pid_t& pid, int signal = SIGTERM) {
        if (pid <= 0) return;
        ::kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
    }

    TempDir dir_;
    std::string socket_;
    std::string server_;
    pid_t pid_ = 0;
    pid_t tone_ = 0;
    pid_t voice_ = 0;
    pid_t keeper_ = 0;
};

}  // namespace capture::test
