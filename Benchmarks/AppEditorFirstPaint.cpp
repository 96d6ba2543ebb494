// From the end of an area capture to the image editor on screen, for a 3840 × 2160 capture on a
// private Xvfb (openbox managing the windows): what the capture's completion asks for (the
// document windows opening the file in the editor: reading the PNG, the window, its model, bars
// and canvas) until the canvas and the bars have painted. The target is 300 ms.
//
// The reference in the same run is the plainest viewer of the same file: reading it with the
// same decoder and a window of the same size painting it scaled to fit, until its first paint.
//
// The window shows at once and the file is read off the UI thread: `open_call_ms` is what the
// opening call itself holds the UI thread, `longest_step_ms` the longest single turn of the
// event loop until the canvas and the bars have painted (the editor being built when the file has
// been read, the bars after the canvas's first paint), both
// over the later rounds; the `first_` counters are the same for the process's first editor,
// reported only when no editor was opened in the process before (run one benchmark per process
// with --benchmark_filter for them).
//
// `EditorFirstPaint/0` opens the first editor cold, as one opened right after start-up would be;
// `EditorFirstPaint/1` models the tray process as it usually is: started, idle for a moment while
// the editor's warm-up runs in its idle turns (`warm_longest_step_ms` is the longest of those
// turns), then the first editor.
#include <benchmark/benchmark.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "BriskletCapture/Editor/Bars/EditorBottomBar.h"
#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"
#include "BriskletCapture/Editor/EditorWarmUp.h"
#include "BriskletCapture/Editor/ImageEditorView.h"
#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Services/DocumentWindows.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Platform/Qt/QtScheduler.h"
#include "ScreenshotImages.h"
#include "Support/X11TestServer.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
fs::path gFolder;
fs::path gCapture;
// Whether an editor was made in this process already: only the first is a first editor.
bool gEditorMade = false;

// Notes the first paint of a widget; the paint has been drawn once the event loop returns.
class PaintProbe : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

bool waitForPaint(PaintProbe& probe) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!probe.painted) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The paint event that was seen has been delivered and drawn now.
    QApplication::processEvents();
    return true;
}

// A new copy of the capture for every round, as every capture is a new file.
Url freshCapture(int round) {
    const fs::path copy = gFolder / ("브리스클릿 캡처 " + std::to_string(round) + ".png");
    fs::copy_file(gCapture, copy, fs::copy_options::overwrite_existing);
    return Url::fileURL(copy.string());
}

void settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A capture's card is on screen before its editor opens: Qt's first top-level window, its fonts and
// its style are built by then, in the application as here.
void showACardFirst() {
    QWidget card;
    auto* label = new QLabel(QStringLiteral("브리스클릿 캡처"), &card);
    label->move(12, 12);
    card.resize(240, 160);
    PaintProbe probe;
    card.installEventFilter(&probe);
    card.show();
    waitForPaint(probe);
    card.close();
    settle();
}

// Warms as the tray process does when it falls idle: the same steps on the same kinds of executors,
// with the event loop running between them. Answers the longest turn of the loop meanwhile.
double idleWarmUp() {
    class MainPost : public Executor {
    public:
        void post(std::function<void()> work) override { MainActor::post(std::move(work)); }
    };
    IdleWarmUp warmUp(EditorWarmUp::steps(), nullptr, std::make_shared<platform::QtScheduler>(),
                      std::make_shared<TaskPoolExecutor>(), std::make_shared<MainPost>());
    warmUp.start(0);
    double longest = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!warmUp.finished() && std::chrono::steady_clock::now() < end) {
        const auto step = std::chrono::steady_clock::now();
        QApplication::processEvents();
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - step).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    settle();
    return longest;
}

void EditorFirstPaint(benchmark::State& state) {
    const bool processFirst = !gEditorMade;
    gEditorMade = true;
    showACardFirst();
    if (state.range(0) == 1) state.counters["warm_longest_step_ms"] = idleWarmUp() * 1000;
    AppBus bus;
    bus.notify = [&](const std::string& title, const std::optional<std::string>& detail) {
        state.SkipWithError((title + " " + detail.value_or("")).c_str());
    };
    DocumentWindows windows(bus);
    int round = 0;
    // The first editor of the process pays for what Qt builds once for the editor's kinds of
    // widgets and the bars' pictures; the later ones are what every further capture costs.
    double call = 0, longest = 0, firstCall = 0, firstLongest = 0;
    auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };
    for (auto _ : state) {
        const Url file = freshCapture(round++);
        PaintProbe probe, barsProbe;
        const auto start = std::chrono::steady_clock::now();
        windows.openImageEditor({file});
        const bool first = round == 1;
        (first ? firstCall : call) = std::max(first ? firstCall : call, since(start));
        QWidget* window = windows.window(DocumentWindows::imageWindowId(file));
        EditorCanvasView* canvas = nullptr;
        ImageEditorView* view = nullptr;
        QWidget* bars = nullptr;
        // Every turn until the canvas has painted and the bars are built (a later turn) and painted.
        while (window && !(probe.painted && barsProbe.painted) && since(start) < 10) {
            const auto step = std::chrono::steady_clock::now();
            QApplication::processEvents();
            double& worst = first ? firstLongest : longest;
            worst = std::max(worst, since(step));
            window = windows.window(DocumentWindows::imageWindowId(file));
            if (!canvas && window && (canvas = window->findChild<EditorCanvasView*>())) {
                canvas->installEventFilter(&probe);
                for (QWidget* child : window->findChildren<QWidget*>())
                    if (auto* found = dynamic_cast<ImageEditorView*>(child)) view = found;
            }
            if (!bars && view && view->bottomBar()) {
                bars = view->bottomBar();
                bars->installEventFilter(&barsProbe);
            }
            if (!probe.painted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!canvas || !view || !bars || !barsProbe.painted) {
            state.SkipWithError("no editor canvas and bars");
            break;
        }
        if (!waitForPaint(probe)) {
            state.SkipWithError("the canvas never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        canvas->removeEventFilter(&probe);
        bars->removeEventFilter(&barsProbe);
        window->close();
        settle();
    }
    state.counters["open_call_ms"] = call * 1000;
    state.counters["longest_step_ms"] = longest * 1000;
    if (processFirst) {
        state.counters["first_open_call_ms"] = firstCall * 1000;
        state.counters["first_longest_step_ms"] = firstLongest * 1000;
    } else {
        state.SetLabel("not the process's first editor");
    }
}
// The shares of the editor's time, each summed over the rounds: reading the PNG, making the view
// (model, bars, canvas), showing the window, and the wait until the canvas's first paint is drawn.
void EditorFirstPaintShares(benchmark::State& state) {
    gEditorMade = true;
    int round = 500;
    double read = 0, view = 0, show = 0, paint = 0;
    for (auto _ : state) {
        const Url file = freshCapture(round++);
        auto t0 = std::chrono::steady_clock::now();
        Image image = CaptureFiles::readImage(file);
        auto t1 = std::chrono::steady_clock::now();
        auto* v = new ImageEditorView(file, image, {}, {}, ImageEditorView::standardOptions());  // as the windows do
        auto t2 = std::chrono::steady_clock::now();
        PaintProbe probe;
        v->canvas()->installEventFilter(&probe);
        v->resize(980, 660);
        v->show();
        auto t3 = std::chrono::steady_clock::now();
        waitForPaint(probe);
        auto t4 = std::chrono::steady_clock::now();
        read += std::chrono::duration<double>(t1 - t0).count();
        view += std::chrono::duration<double>(t2 - t1).count();
        show += std::chrono::duration<double>(t3 - t2).count();
        paint += std::chrono::duration<double>(t4 - t3).count();
        delete v;
        settle();
    }
    const double rounds = double(state.iterations());
    state.counters["read_ms"] = read * 1000 / rounds;
    state.counters["view_ms"] = view * 1000 / rounds;
    state.counters["show_ms"] = show * 1000 / rounds;
    state.counters["paint_ms"] = paint * 1000 / rounds;
}
BENCHMARK(EditorFirstPaintShares)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK(EditorFirstPaint)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

class PlainPreview : public QWidget {
public:
    explicit PlainPreview(QImage image) : image_(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(QRectF(rect()).center());
        p.drawImage(target, image_);
    }

private:
    QImage image_;
};

void PlainPreviewFirstPaint(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        const Url file = freshCapture(1000 + round++);
        PaintProbe probe;
        const auto start = std::chrono::steady_clock::now();
        auto window = std::make_unique<PlainPreview>(platform::toQImage(CaptureFiles::readImage(file)));
        window->installEventFilter(&probe);
        window->resize(980, 660);
        window->show();
        if (!waitForPaint(probe)) {
            state.SkipWithError("the preview never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        window.reset();
        settle();
    }
}
BENCHMARK(PlainPreviewFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    capture::test::X11TestServer server("1920x1080");
    setenv("DISPLAY", server.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const fs::path home = fs::temp_directory_path() / ("brisklet-bench-editor-" + std::to_string(getpid()));
    setenv("BRISKLET_CAPTURE_HOME", home.c_str(), 1);
    gFolder = home / "captures";
    fs::create_directories(gFolder);
    gCapture = CaptureFiles::saveImage(bench::screenshot(kWidth, kHeight, 2.0), Url::fileURL(gFolder.string()),
                                       CaptureImageFormat::png, Date(), 1.0, "capture", std::nullopt, 0.9)
                   .path();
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
