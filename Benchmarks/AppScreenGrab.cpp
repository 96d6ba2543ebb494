// Grabbing a 3840 × 2160 display with 30 mapped windows on a private Xvfb (openbox managing them):
// our plain shared-memory grab, the composed grab that leaves a full-screen panel of ours out, and
// the hide-for-the-grab fallback, against `xwd -root` and ImageMagick's `import -window root`
// (each run as the process a user would start) on the same server.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>

#include "Platform/X11/X11ScreenService.h"
#include "Support/X11TestServer.h"

using namespace capture;
using capture::test::X11TestServer;

namespace {

struct Scene {
    std::unique_ptr<X11TestServer> server;
    std::unique_ptr<platform::X11ScreenService> service;
    uint32_t panel = 0;

    Scene() {
        server = std::make_unique<X11TestServer>("3840x2160");
        service = std::make_unique<platform::X11ScreenService>(server->name());
        server->publishBackground(0x404850);
        for (int i = 0; i < 30; ++i) {
            int x = (i % 6) * 600 + (i / 6) * 40, y = (i / 6) * 400 + (i % 3) * 30;
            unsigned long rgb = 0x102030UL * unsigned(i + 1) & 0xffffff;
            server->makeWindow(X11TestServer::window(x, y, 900, 700, rgb).title("window " + std::to_string(i)));
        }
        // Our overlay: the whole display, above everything.
        panel = uint32_t(server->makeWindow(X11TestServer::window(0, 0, 3840, 2160, 0x2040e0).unmanaged()));
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

const Rect kDisplay(0, 0, 3840, 2160);

void grab(benchmark::State& state, platform::X11Grabber::Exclusion exclusion, bool leaveOut) {
    Scene& s = scene();
    s.service->setExclusion(exclusion);
    platform::GrabRequest request{kDisplay, {}, false};
    if (leaveOut) request.excluded = {s.panel};
    for (auto _ : state) {
        Image image = s.service->grab(request);
        benchmark::DoNotOptimize(image.row(0));
    }
    state.counters["megapixels/s"] =
        benchmark::Counter(3840.0 * 2160 / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void runTool(benchmark::State& state, std::vector<std::string> args) {
    Scene& s = scene();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string display = "DISPLAY=" + s.server->name();
    char* envp[] = {display.data(), nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) {
            state.SkipWithError("cannot start the tool");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the tool failed");
            break;
        }
    }
}

void BM_PlainGrab(benchmark::State& state) { grab(state, platform::X11Grabber::Exclusion::automatic, false); }
void BM_ComposedGrabWithoutOurPanel(benchmark::State& state) {
    grab(state, platform::X11Grabber::Exclusion::compose, true);
}
void BM_HiddenGrabWithoutOurPanel(benchmark::State& state) { grab(state, platform::X11Grabber::Exclusion::hide, true); }
void BM_XwdRoot(benchmark::State& state) { runTool(state, {"xwd", "-root", "-silent"}); }
// PPM to standard output: the cheapest encoding ImageMagick offers, so mostly the grab is timed.
void BM_ImportWindowRoot(benchmark::State& state) { runTool(state, {"import", "-window", "root", "-silent", "ppm:-"}); }

}  // namespace

BENCHMARK(BM_PlainGrab)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ComposedGrabWithoutOurPanel)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_HiddenGrabWithoutOurPanel)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_XwdRoot)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ImportWindowRoot)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

BENCHMARK_MAIN();
