// Five days of use replayed on the real application, on a private 3840 × 2160 Xvfb with openbox:
// each day is 30 screen captures (XTest presses Ctrl+Shift+3; the cards time out by themselves),
// one capture opened in the editor (a second launch hands the file to the running one) and closed
// unedited, and the history panel opened and closed (Super+Alt+H). After each day the process is
// left idle for 40 s (longer than the task pools' 10 s and Qt's 30 s idle time-outs), then its
// resident memory and threads are read from /proc.
//
// Targets: resident memory after the fifth day at most 1.2 × that after the first and at most
// 120 MB; at most 12 threads when idle. The counters are the figures; the run fails (exit 1) when
// a target is missed.
//
//   AppMemoryDays [--days N] [--captures N]
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScreenshotImages.h"
#include "Support/AppProcess.h"
#include "X11Desktop.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using namespace capture;
using capture::test::X11TestServer;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
int gDays = 5, gCaptures = 30;
X11TestServer* gServer = nullptr;
std::string gHome;
bool gFailed = false;

bool waitUntil(const std::function<bool()>& done, double seconds) {
    return capture::test::eventually(done, std::chrono::milliseconds(int64_t(seconds * 1000)));
}

// The application with the benchmark's home, its output thrown away.
std::unique_ptr<capture::test::Process> launch(const std::vector<std::string>& arguments) {
    return std::make_unique<capture::test::Process>(
        arguments, gHome,
        std::vector<std::pair<std::string, std::string>>{
            {"BRISKLET_CAPTURE_HOME", gHome}, {"HOME", gHome}, {"XDG_RUNTIME_DIR", gHome + "/run"}},
        "/dev/null");
}

std::string logText() { return capture::test::logsUnder(gHome); }

using capture::test::occurrences;

struct Usage {
    double residentMB = 0;
    int threads = 0;
};

Usage usageOf(pid_t pid) {
    Usage u;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) u.residentMB = std::stod(line.substr(6)) / 1024.0;
        if (line.rfind("Threads:", 0) == 0) u.threads = std::stoi(line.substr(8));
    }
    return u;
}

std::string windowName(::Display* d, ::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False), netName = XInternAtom(d, "_NET_WM_NAME", False);
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

// Windows come and go while the tree is walked: their errors are expected.
int ignoreErrors(::Display*, XErrorEvent*) { return 0; }

// The first viewable window, anywhere in the tree, whose name holds `part`.
std::optional<::Window> findWindow(::Display* d, ::Window w, const std::string& part) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && windowName(d, w).find(part) != std::string::npos)
        return w;
    ::Window r = 0, p = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &p, &kids, &n)) return std::nullopt;
    std::optional<::Window> found;
    for (unsigned i = 0; i < n && !found; ++i) found = findWindow(d, kids[i], part);
    if (kids) XFree(kids);
    return found;
}

// What the window manager's close button sends.
void askToClose(::Display* d, ::Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
}

bool oneDay(capture::test::OtherClient& user, pid_t app, int day, std::string* failure) {
    ::Display* d = user.display();
    for (int i = 0; i < gCaptures; ++i) {
        const size_t before = occurrences(logText(), "saved png");
        XTestFakeMotionEvent(d, -1, 600, 600, CurrentTime);
        user.press({XK_Control_L, XK_Shift_L}, XK_3);
        if (!waitUntil([&] { return occurrences(logText(), "saved png") > before; }, 30)) {
            *failure = "capture " + std::to_string(i + 1) + " of day " + std::to_string(day) + " was not saved";
            return false;
        }
    }
    // The day's last capture, under a name of its own, opened in the editor and closed unedited.
    std::optional<fs::path> latest;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(gHome, ec))
        if (entry.path().extension() == ".png" && entry.path().string().find("/opened/") == std::string::npos &&
            (!latest || fs::last_write_time(entry.path()) > fs::last_write_time(*latest)))
            latest = entry.path();
    if (!latest) {
        *failure = "no capture file";
        return false;
    }
    fs::create_directories(gHome + "/opened");
    const std::string name = "day-" + std::to_string(day);
    const fs::path opened = gHome + "/opened/" + name + ".png";
    fs::copy_file(*latest, opened, fs::copy_options::overwrite_existing);
    launch({opened.string()})->wait(std::chrono::seconds(30));
    std::optional<::Window> editor;
    if (!waitUntil([&] { return bool(editor = findWindow(d, DefaultRootWindow(d), name)); }, 30)) {
        *failure = "no editor window for " + name;
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the editor shows and settles
    askToClose(d, *editor);
    if (!waitUntil([&] { return !findWindow(d, DefaultRootWindow(d), name); }, 30)) {
        *failure = "the editor did not close";
        return false;
    }
    // The history panel, opened and closed.
    user.press({XK_Super_L, XK_Alt_L}, XK_h);
    if (!waitUntil([&] { return bool(findWindow(d, DefaultRootWindow(d), "캡처 기록")); }, 30)) {
        *failure = "the history panel did not open";
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // thumbnails load
    user.press({XK_Super_L, XK_Alt_L}, XK_h);
    if (!waitUntil([&] { return !findWindow(d, DefaultRootWindow(d), "캡처 기록"); }, 30)) {
        *failure = "the history panel did not close";
        return false;
    }
    (void)app;
    return true;
}

void FiveDays(benchmark::State& state) {
    for (auto _ : state) {
        capture::test::OtherClient user;
        ::Display* d = user.display();
        XSetErrorHandler(ignoreErrors);
        fs::create_directories(gHome + "/run");
        fs::permissions(gHome + "/run", fs::perms::owner_all, fs::perm_options::replace);
        const std::unique_ptr<capture::test::Process> process = launch({});
        const pid_t app = process->pid();
        if (app <= 0 ||
            !waitUntil([] { return logText().find("[app] hot keys registered") != std::string::npos; }, 30)) {
            state.SkipWithError("the application did not start");
            gFailed = true;
            return;
        }
        XTestFakeMotionEvent(d, -1, 600, 600, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::seconds(40));
        const Usage start = usageOf(app);
        std::printf("%-8s %12s %8s\n", "", "resident MB", "threads");
        std::printf("%-8s %12.1f %8d\n", "start", start.residentMB, start.threads);
        std::vector<Usage> days;
        for (int day = 1; day <= gDays; ++day) {
            std::string failure;
            if (!oneDay(user, app, day, &failure)) {
                state.SkipWithError(failure.c_str());
                gFailed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::seconds(40));
            days.push_back(usageOf(app));
            std::printf("%-8s %12.1f %8d\n", ("day " + std::to_string(day)).c_str(), days.back().residentMB,
                        days.back().threads);
            std::fflush(stdout);
        }
        ::kill(app, SIGTERM);
        process->wait(std::chrono::seconds(30));
        if (days.size() != size_t(gDays)) return;
        const double ratio = days.back().residentMB / days.front().residentMB;
        int idleThreads = 0;
        for (const Usage& u : days) idleThreads = std::max(idleThreads, u.threads);
        state.counters["start_MB"] = start.residentMB;
        state.counters["first_day_MB"] = days.front().residentMB;
        state.counters["last_day_MB"] = days.back().residentMB;
        state.counters["last_over_first"] = ratio;
        state.counters["idle_threads_max"] = idleThreads;
        const bool ok = ratio <= 1.2 && days.back().residentMB <= 120 && idleThreads <= 12;
        std::printf("last/first %.3f (target <= 1.2), last %.1f MB (<= 120), idle threads at most %d (<= 12): %s\n",
                    ratio, days.back().residentMB, idleThreads, ok ? "PASS" : "FAIL");
        if (!ok) gFailed = true;
    }
}
BENCHMARK(FiveDays)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--days") == 0 && i + 1 < argc) gDays = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--captures") == 0 && i + 1 < argc) gCaptures = std::max(1, std::atoi(argv[++i]));
        else rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    X11TestServer server(std::to_string(kWidth) + "x" + std::to_string(kHeight));
    gServer = &server;
    setenv("DISPLAY", server.name().c_str(), 1);
    const fs::path home = fs::temp_directory_path() / ("brisklet-bench-days-" + std::to_string(getpid()));
    fs::create_directories(home);
    gHome = home.string();
    bench::publishPicture(server, bench::screenshot(kWidth, kHeight, 2.0));
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!getenv("BRISKLET_KEEP_BENCH_HOME")) fs::remove_all(home, ec);
    return gFailed ? 1 : 0;
}
