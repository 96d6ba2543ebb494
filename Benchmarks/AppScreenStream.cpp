// The screen stream's grab-only delivery against `ffmpeg -f x11grab … -f null -` on the same
// private Xvfb, with a child process repainting the whole screen faster than the frame rate so
// that every tick has something new (an unchanged screen costs the stream next to nothing, which
// would flatter it). Each run lasts a few seconds; the counters are the process CPU seconds per
// second of recording and the frames delivered per second, ours and the tool's, and their ratio.
// A second pair times one grab of a 1920 × 1080 area with and without a 200 × 200 window of ours
// rebuilt from the windows beneath, by a grabber set up as the stream's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11Grabber.h"
#include "Platform/X11/X11ScreenStream.h"
#include "Support/X11TestServer.h"

extern char** environ;

using namespace capture;
using capture::test::X11TestServer;

namespace {

constexpr double kSeconds = 4;

double cpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Repaints a full-screen window in another process every 4 ms.
pid_t startPainter(const std::string& display, int width, int height) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    Display* d = XOpenDisplay(display.c_str());
    XSetWindowAttributes a{};
    a.override_redirect = True;
    Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
    XMapWindow(d, w);
    for (unsigned long i = 0;; ++i) {
        XSetWindowBackground(d, w, (i * 0x10305) & 0xffffff);
        XClearWindow(d, w);
        XSync(d, False);
        usleep(4000);
    }
}

struct Run {
    double cpu = 0;
    double fps = 0;
};

Run ours(const std::string& display, int width, int height, int fps) {
    platform::ScreenStreamConfiguration c;
    c.pixels = Rect(0, 0, width, height);
    c.fps = fps;
    platform::X11ScreenStream stream(c, display);
    std::atomic<int64_t> frames{0};
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    stream.start([&](VideoSample) { ++frames; }, nullptr);
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    stream.stop();
    getrusage(RUSAGE_SELF, &after);
    return {(cpuSeconds(after) - cpuSeconds(before)) / kSeconds, double(frames) / kSeconds};
}

Run ffmpeg(const std::string& display, int width, int height, int fps) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string log = "/tmp/brisklet-x11grab-" + std::to_string(getpid()) + ".log";
    std::vector<std::string> args{"ffmpeg",
                                  "-nostdin",
                                  "-v",
                                  "info",
                                  "-f",
                                  "x11grab",
                                  "-framerate",
                                  std::to_string(fps),
                                  "-video_size",
                                  size,
                                  "-i",
                                  display,
                                  "-t",
                                  std::to_string(int(kSeconds)),
                                  "-f",
                                  "null",
                                  "-"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // The tool's own count of frames it read.
    FILE* f = fopen(log.c_str(), "r");
    std::string text;
    char buffer[4096];
    while (f && fgets(buffer, sizeof buffer, f)) text += buffer;
    if (f) fclose(f);
    std::smatch m;
    double frames = 0;
    std::string::const_iterator from = text.begin();
    std::regex frame("frame= *([0-9]+)");
    while (std::regex_search(from, text.cend(), m, frame)) {
        frames = std::stod(m[1]);
        from = m.suffix().first;
    }
    return {cpuSeconds(usage) / kSeconds, frames / kSeconds};
}

void delivery(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1)), fps = int(state.range(2));
    X11TestServer server(std::to_string(width) + "x" + std::to_string(height), false);
    pid_t painter = startPainter(server.name(), width, height);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Run us, tool;
    for (auto _ : state) {
        us = ours(server.name(), width, height, fps);
        tool = ffmpeg(server.name(), width, height, fps);
        state.SetIterationTime(kSeconds * 2);
    }
    kill(painter, SIGKILL);
    waitpid(painter, nullptr, 0);
    state.counters["ours_cpu"] = us.cpu;
    state.counters["ffmpeg_cpu"] = tool.cpu;
    state.counters["cpu_ratio"] = tool.cpu > 0 ? us.cpu / tool.cpu : 0;
    state.counters["ours_fps"] = us.fps;
    state.counters["ffmpeg_fps"] = tool.fps;
}
BENCHMARK(delivery)
    ->Args({3840, 2160, 30})
    ->Args({1920, 1080, 60})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

struct RebuildScene {
    std::unique_ptr<X11TestServer> server;
    std::unique_ptr<platform::X11Display> display;
    std::unique_ptr<platform::X11Grabber> grabber;
    uint32_t panel = 0;
    RebuildScene() {
        server = std::make_unique<X11TestServer>("1920x1080", false);
        server->publishBackground(0x404850);
        for (int i = 0; i < 12; ++i)
            server->makeWindow(X11TestServer::window((i % 4) * 420, (i / 4) * 320, 600, 420,
                                                     0x203040UL * unsigned(i + 1) & 0xffffff)
                                   .unmanaged());
        panel = uint32_t(server->makeWindow(X11TestServer::window(800, 500, 200, 200, 0x20c040).unmanaged()));
        display = std::make_unique<platform::X11Display>(server->name());
        grabber = std::make_unique<platform::X11Grabber>(*display);
        // Set up as the stream sets up its grabber: frames lent in a ring of segments, a pool
        // for the copies.
        grabber->setKeepsSegmentResident(true);
        grabber->setPool(std::make_shared<ImageBufferPool>(3));
        grabber->setLendsSegments(4);
    }
};

RebuildScene& rebuildScene() {
    static RebuildScene s;
    return s;
}

void grabFrame(benchmark::State& state) {
    RebuildScene& s = rebuildScene();
    platform::X11Grabber::Options options;
    if (state.range(0)) options.excluded = {s.panel};
    for (auto _ : state) {
        Image image = s.grabber->grabArea(Rect(0, 0, 1920, 1080), options);
        benchmark::DoNotOptimize(image.row(0));
    }
}
BENCHMARK(grabFrame)->Arg(0)->Arg(1)->ArgName("own_window")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
