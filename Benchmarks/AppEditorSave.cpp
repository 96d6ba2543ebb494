// What saving an edited capture costs: a 5120 x 2880 screenshot-like capture with a dozen shapes
// saved by the editor as a PNG copy (flattening, encoding, the atomic write) until its sidecar
// (the base picture as PNG and the document) is on disk too; the main thread's share of that save;
// and how long save-and-close keeps the window. Beside them, in the same run: Qt's QImage::save of
// the same flattened picture as PNG, and ImageMagick's `convert` writing it as PNG from a PPM
// (a whole process).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BriskletCapture/Editor/EditorSaveServices.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/Qt/QtImage.h"
#include "ScreenshotImages.h"

using namespace capture;

namespace {

struct Setup {
    std::string dir;
    Image capture = bench::screenshot(5120, 2880, 2.0);
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<UserDefaults> defaults;
    EditorAssets assets;
    std::unique_ptr<EditorSidecars> sidecars;
    std::unique_ptr<EditorSessions> sessions;
    Url file;

    Setup() {
        char pattern[] = "/tmp/brisklet-bench-save-XXXXXX";
        dir = ::mkdtemp(pattern);
        defaults = std::make_unique<UserDefaults>(dir + "/defaults.json");
        sidecars = std::make_unique<EditorSidecars>(
            EditorSidecars::Options{dir + "/Sidecars", main, &assets, nullptr, {}});
        sessions = std::make_unique<EditorSessions>(sidecars.get());
        createDirectories(dir + "/Shots");
        file = Url::fileURL(dir + "/Shots/capture.png");
        writeFileAtomically(file.path(), PngCodec::encode(capture));
    }
    ~Setup() { std::filesystem::remove_all(dir); }

    std::shared_ptr<EditorModel> open() {
        EditorModel::Services s;
        s.mainThread = main;
        s.background = background;
        s.scheduler = scheduler;
        s.clock = scheduler->clock();
        s.defaults = defaults.get();
        s.sessions = sessions.get();
        s.assets = &assets;
        s.measure = [](const std::string& text, const AnnotationStyle& style) {
            return Size{10.0 * double(text.size()), 1.25 * style.fontSize};
        };
        app::addSaveServices(s);
        s.sidecars = sidecars.get();
        s.notify = [](const std::string&, const std::optional<std::string>&) {};
        s.pruneTemporary = nullptr;
        auto model = EditorModel::create(
            file, capture, [](const MediaItem&) {}, [] {}, std::move(s));
        std::vector<Annotation> items;
        const AnnotationKind kinds[] = {AnnotationKind::rectangle, AnnotationKind::arrow,
                                        AnnotationKind::ellipse, AnnotationKind::highlighter};
        for (int i = 0; i < 12; ++i) {
            Annotation a(Uuid::random(), kinds[i % 4], Rect(100 + 190 * i, 200 + 90 * i, 300, 160));
            if (!isBox(a.kind))
                a.points = {Point{100.0 + 190 * i, 200.0 + 90 * i}, Point{400.0 + 190 * i, 360.0 + 90 * i}};
            items.push_back(a);
        }
        model->add(items, false);
        drain();
        return model;
    }
    void drain() {
        while (background->drain() + main->drain() > 0) {
        }
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// The whole save: flattened, encoded, written over the copy, and its sidecar written.
void BM_SaveWithSidecar(benchmark::State& state) {
    Setup& s = setup();
    auto model = s.open();
    for (auto _ : state) {
        model->save();
        s.sidecars->waitForWrites();
    }
    if (!model->savedURL()) state.SkipWithError(model->message().c_str());
}
BENCHMARK(BM_SaveWithSidecar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// What the main thread waits for: the sidecar is written on its queue afterwards.
void BM_SaveMainThread(benchmark::State& state) {
    Setup& s = setup();
    auto model = s.open();
    for (auto _ : state) {
        model->save();
        state.PauseTiming();
        s.sidecars->waitForWrites();
        state.ResumeTiming();
    }
    if (!model->savedURL()) state.SkipWithError(model->message().c_str());
}
BENCHMARK(BM_SaveMainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Save-and-close until the window is told to close; the write happens after, off the clock.
void BM_SaveAndCloseReturns(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        auto model = s.open();
        state.ResumeTiming();
        model->saveAndClose();
        state.PauseTiming();
        model.reset();
        s.drain();
        s.sidecars->waitForWrites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveAndCloseReturns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

const QImage& flattened() {
    static const QImage picture = [] {
        Setup& s = setup();
        auto model = s.open();
        return platform::toQImage(model->renderImage()).copy();
    }();
    return picture;
}

void BM_QImageSavePng(benchmark::State& state) {
    const QImage& picture = flattened();
    const QString out = QString::fromStdString(setup().dir + "/qt.png");
    for (auto _ : state)
        if (!picture.save(out, "PNG")) state.SkipWithError("QImage::save failed");
}
BENCHMARK(BM_QImageSavePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_MagickConvertPng(benchmark::State& state) {
    const std::string ppm = setup().dir + "/flat.ppm";
    if (!std::filesystem::exists(ppm))
        flattened().convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(ppm), "PPM");
    const std::string command = "convert " + ppm + " " + setup().dir + "/magick.png 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
}
BENCHMARK(BM_MagickConvertPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
