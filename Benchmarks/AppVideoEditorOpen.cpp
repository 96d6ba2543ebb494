// The video editor on a 60-second 1920 × 1080 recording, on a private Xvfb (openbox managing the
// windows):
// - VideoEditorFirstFrame: from making the editor window's content until its preview has painted
//   the movie's first frame (the model loads the movie, builds the preview and seeks on its own
//   threads). The target is 400 ms.
// - FfplayFirstFrame, the reference in the same run: `ffplay -autoexit -t 0.1` on the same file
//   from start to exit, that is opening the file, showing its first frame and playing a tenth of a
//   second.
// - TimelineDragFrame: one pointer move of a trim-handle drag on the loaded editor's timeline:
//   the model's trim, every view's refresh and the timeline's repaint. The target is 8 ms.
#include <benchmark/benchmark.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QMouseEvent>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "BriskletCapture/Video/VideoEditorWindow.h"
#include "BriskletCapture/Video/VideoTimelineView.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Support/X11TestServer.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

extern char** environ;

namespace {

fs::path gMovie;

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

VideoEditorModel::Services services() {
    VideoEditorModel::Services s = VideoEditorModel::Services::production();
    // Xvfb has no sound device; the reference plays into SDL's dummy driver alike.
    s.makeAudioSink = [] { return std::make_unique<NullAudioSink>(); };
    return s;
}

// Paints seen on the preview surface once it has a frame to paint.
class FramePaintProbe : public QObject {
public:
    explicit FramePaintProbe(VideoEditorModel& model) : model_(model) {}
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !model_.previewFrame().isNull()) painted = true;
        return false;
    }

private:
    VideoEditorModel& model_;
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::unique_ptr<VideoEditorView> openEditor(benchmark::State& state, double* seconds) {
    const auto start = Clock::now();
    auto view = std::make_unique<VideoEditorView>(Url::fileURL(gMovie.string()), [](const MediaItem&) {}, services());
    VideoMovieEditor* editor = view->movieEditor();
    FramePaintProbe probe(editor->model());
    editor->surface()->installEventFilter(&probe);
    view->resize(860, 640);
    view->show();
    while (!probe.painted && since(start) < 20) {
        QApplication::processEvents(QEventLoop::AllEvents, 2);
        if (!probe.painted) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    editor->surface()->removeEventFilter(&probe);
    if (!probe.painted) {
        state.SkipWithError(editor->model().loadFailed() ? editor->model().message().c_str() : "no first frame");
        return nullptr;
    }
    *seconds = since(start);
    return view;
}

void VideoEditorFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        double seconds = 0;
        auto view = openEditor(state, &seconds);
        if (!view) break;
        state.SetIterationTime(seconds);
        view.reset();
        settle();
    }
}
BENCHMARK(VideoEditorFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void FfplayFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> args{"ffplay", "-autoexit", "-t", "0.1", "-loglevel", "quiet", gMovie.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const auto start = Clock::now();
        if (posix_spawnp(&pid, "ffplay", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("ffplay did not start");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.SetIterationTime(since(start));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffplay failed");
            break;
        }
    }
}
BENCHMARK(FfplayFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void TimelineDragFrame(benchmark::State& state) {
    double unused = 0;
    auto view = openEditor(state, &unused);
    if (!view) return;
    VideoTimelineView* timeline = view->movieEditor()->timeline();
    settle();
    const VideoTimelineLayout l = timeline->layout();
    const QPointF handle(l.x(timeline->trimEnd()) + 5, 40);
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, timeline->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(timeline, &e);
    };
    send(QEvent::MouseButtonPress, handle, Qt::LeftButton);
    int step = 0, longestStep = 0;
    double longest = 0, longestWork = 0, longestPreview = 0;
    QWidget* surface = view->movieEditor()->surface();
    for (auto _ : state) {
        // Back and forth over a third of the track, one point at a time.
        const double dx = double(step % 400 < 200 ? step % 200 : 200 - step % 200) * l.trackWidth() / 600;
        ++step;
        const auto start = Clock::now();
        const double cpuStart = threadSeconds();
        send(QEvent::MouseMove, handle - QPointF(dx, 0), Qt::LeftButton);
        timeline->repaint();
        const double seconds = since(start);
        longestWork = std::max(longestWork, threadSeconds() - cpuStart);
        if (seconds > longest) {
            longest = seconds;
            longestStep = step;
        }
        state.SetIterationTime(seconds);
        // What else the move queued (the preview's seek) runs between frames, as between two moves.
        QApplication::processEvents();
        // The preview's own paint of the picture that seek brought, timed apart from the move.
        const double paintStart = threadSeconds();
        surface->repaint();
        longestPreview = std::max(longestPreview, threadSeconds() - paintStart);
    }
    send(QEvent::MouseButtonRelease, handle, Qt::NoButton);
    state.counters["longest_ms"] = longest * 1000;
    state.counters["longest_move"] = longestStep;  // 1 is the drag's first move
    // The UI thread's own processor time in its longest move: what is left of the longest move
    // once the time the machine's load took the processor away is set aside.
    state.counters["longest_cpu_ms"] = longestWork * 1000;
    state.counters["longest_preview_paint_cpu_ms"] = longestPreview * 1000;
    view.reset();
    settle();
}
BENCHMARK(TimelineDragFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
    capture::test::X11TestServer server("1920x1080");
    setenv("DISPLAY", server.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path home = fs::temp_directory_path() / ("brisklet-bench-video-" + std::to_string(getpid()));
    setenv("BRISKLET_CAPTURE_HOME", home.c_str(), 1);
    fs::create_directories(home);
    gMovie = home / "Recording.mp4";
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30 -f lavfi -i sine=f=440:r=48000 "
                             "-t 60 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest '" +
                             gMovie.string() + "'";
    if (std::system(make.c_str()) != 0) return 1;
    {
        QApplication application(argc, argv);
        MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        MainActor::setExecutor(nullptr);
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
