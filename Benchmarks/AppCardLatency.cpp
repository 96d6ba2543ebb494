// From the capture command to the card on screen, for a 3840 × 2160 screen on a private Xvfb
// (openbox managing the windows) whose desktop is a screenshot-like picture:
// - the real application: XTest presses Ctrl+Shift+3 and the clock stops when the card panel is
//   mapped (its map state polled every 0.2 ms); ⌘W over the card closes it before the next round;
// - its parts in this process, with the application's own code: the grab of the display, the PNG
//   encoding, the write under a new name, and the card (controller, panel and first paint);
// - the reference, ImageMagick's `import -window root` writing a PNG of the same screen.
#include <benchmark/benchmark.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "BriskletCapture/Library/Cards/QuickAccess.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Files/ImageExport.h"
#include "Platform/X11/X11ScreenService.h"
#include "ScreenshotImages.h"
#include "Support/AppProcess.h"
#include "X11Desktop.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"

#include <X11/Xutil.h>

extern char** environ;
namespace fs = std::filesystem;
using namespace capture;
using capture::test::X11TestServer;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

X11TestServer* gServer = nullptr;
std::string gHome;

std::optional<::Window> findPanel(::Display* d, ::Window w) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::string(name) == "Brisklet Capture cards";
        XFree(name);
        if (match) return w;
    }
    ::Window r = 0, p = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &p, &kids, &n)) return std::nullopt;
    std::optional<::Window> found;
    for (unsigned i = 0; i < n && !found; ++i) found = findPanel(d, kids[i]);
    if (kids) XFree(kids);
    return found;
}

bool mapped(::Display* d, ::Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

template <class F>
bool waitUntil(F done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

pid_t startApplication() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("BRISKLET_CAPTURE_HOME=", 0) && entry.rfind("XDG_RUNTIME_DIR=", 0) && entry.rfind("HOME=", 0))
            env.push_back(entry);
    }
    fs::create_directories(gHome + "/run");
    fs::permissions(gHome + "/run", fs::perms::owner_all, fs::perm_options::replace);
    env.push_back("BRISKLET_CAPTURE_HOME=" + gHome);
    env.push_back("HOME=" + gHome);
    env.push_back("XDG_RUNTIME_DIR=" + gHome + "/run");
    std::string binary = BRISKLET_APP_BINARY;
    std::vector<char*> argv{binary.data(), nullptr}, envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string logText() { return capture::test::logsUnder(gHome); }

void EndToEnd(benchmark::State& state) {
    capture::test::OtherClient user;
    ::Display* d = user.display();
    XTestFakeMotionEvent(d, -1, 600, 600, CurrentTime);
    XSync(d, False);
    const pid_t app = startApplication();
    if (app <= 0 || !waitUntil([] { return logText().find("[app] hot keys registered") != std::string::npos; }, 20)) {
        state.SkipWithError("the application did not start");
        return;
    }
    std::optional<::Window> panel;
    for (auto _ : state) {
        XTestFakeMotionEvent(d, -1, 600, 600, CurrentTime);
        user.press({XK_Control_L, XK_Shift_L}, XK_3);
        const auto start = std::chrono::steady_clock::now();
        const bool shown = waitUntil(
            [&] {
                if (!panel) panel = findPanel(d, DefaultRootWindow(d));
                return panel && mapped(d, *panel);
            },
            10);
        const auto end = std::chrono::steady_clock::now();
        if (!shown) {
            state.SkipWithError("no card appeared");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Over the card (bottom right), ⌘W closes it; the panel leaves when it was the last.
        XWindowAttributes a;
        XGetWindowAttributes(d, *panel, &a);
        ::Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(d, *panel, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the slide-in
        XTranslateCoordinates(d, *panel, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        XTestFakeMotionEvent(d, -1, x + a.width / 2 - 10, y + a.height - 90, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        XTestFakeMotionEvent(d, -1, x + a.width / 2, y + a.height - 90, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        user.press({XK_Control_L}, XK_w);
        XTestFakeMotionEvent(d, -1, 600, 600, CurrentTime);
        XSync(d, False);
        if (!waitUntil([&] { return !mapped(d, *panel); }, 10)) {
            state.SkipWithError("the card did not close");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ::kill(app, SIGTERM);
    ::waitpid(app, nullptr, 0);
}
BENCHMARK(EndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

platform::X11ScreenService& service() {
    static platform::X11ScreenService s(gServer->name());
    return s;
}

Image grabbed() {
    platform::GrabRequest request{Rect(0, 0, kWidth, kHeight), {}, false};
    return service().grab(request);
}

void Grab(benchmark::State& state) {
    for (auto _ : state) {
        Image image = grabbed();
        benchmark::DoNotOptimize(image.row(0));
    }
}
BENCHMARK(Grab)->Unit(benchmark::kMillisecond)->Iterations(8);

void EncodePng(benchmark::State& state) {
    const Image image = grabbed();
    for (auto _ : state) {
        ImageExport::Encoded encoded = ImageExport::encode(image, CaptureImageFormat::png, 1.0, 1.0);
        benchmark::DoNotOptimize(encoded.data.data());
    }
}
BENCHMARK(EncodePng)->Unit(benchmark::kMillisecond)->Iterations(8);

void WriteFile(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ImageExport::encode(grabbed(), CaptureImageFormat::png, 1.0, 1.0).data;
    const Url target = Url::fileURL(gHome + "/written/capture.png");
    for (auto _ : state) {
        Url written = CaptureFiles::writeNewFile(bytes, target);
        state.PauseTiming();
        fs::remove(written.path());
        state.ResumeTiming();
    }
}
BENCHMARK(WriteFile)->Unit(benchmark::kMillisecond)->Iterations(8);

// A new controller shows a card: the panel is made, placed, mapped and painted once.
void CardPaint(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ImageExport::encode(grabbed(), CaptureImageFormat::png, 1.0, 1.0).data;
    const Url file = CaptureFiles::writeNewFile(bytes, Url::fileURL(gHome + "/cards/card.png"));
    ::Display* d = gServer->display();
    for (auto _ : state) {
        state.PauseTiming();
        app::QuickAccess::Services services;
        app::AppBus bus;
        services.bus = &bus;
        services.scheduler = std::make_shared<ManualScheduler>();
        services.play = [](app::AppSound::Case) {};
        services.windowsChanged = [] {};
        std::shared_ptr<app::QuickAccess> quick = app::QuickAccess::create(std::move(services));
        MediaItem item;
        item.id = Uuid::random();
        item.url = file;
        state.ResumeTiming();
        quick->show(item);
        QWidget* panel = quick->panel();
        panel->repaint();
        QCoreApplication::processEvents();
        XSync(d, False);
        waitUntil([&] { return mapped(d, ::Window(panel->winId())) || panel->isVisible(); }, 5);
        state.PauseTiming();
        quick.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(CardPaint)->Unit(benchmark::kMillisecond)->Iterations(8);

void ImportTool(benchmark::State& state) {
    const std::string out = gHome + "/import.png";
    std::string display = "DISPLAY=" + gServer->name();
    for (auto _ : state) {
        std::vector<std::string> args{"import", "-window", "root", out};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        char* envp[] = {display.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "import", nullptr, nullptr, argv.data(), envp) != 0) {
            state.SkipWithError("import is missing");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("import failed");
            break;
        }
    }
}
BENCHMARK(ImportTool)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    X11TestServer server("3840x2160");
    gServer = &server;
    setenv("DISPLAY", server.name().c_str(), 1);
    const fs::path home = fs::temp_directory_path() / ("brisklet-bench-card-" + std::to_string(getpid()));
    fs::create_directories(home);
    gHome = home.string();
    bench::publishPicture(server, bench::screenshot(kWidth, kHeight, 2.0));
    {
        // Gone before the server it is connected to.
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ec;
    if (!getenv("BRISKLET_KEEP_BENCH_HOME")) fs::remove_all(home, ec);
    return 0;
}
