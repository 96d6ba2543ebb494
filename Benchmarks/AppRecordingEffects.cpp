// The recording effects' cost per frame on one core, as the writer's queue pays it:
//   AppRecordingEffects [--benchmark_filter=…]
// render with every overlay on (the camera bubble, three presses with their rings, the hold dot
// and a key label; third argument 7) at 1920 × 1080 and 3840 × 2160, and each part alone at
// 1920 × 1080 (1 rings and dot, 2 label, 4 bubble); a fourth argument of 1 hands the frame over as
// its only holder, as the writer does with each frame of the stream, so that it is drawn on in place
// (0: the frame is still held elsewhere and copied first); the plain copy of a frame of that size that any
// render starts from (the reference), and the check the writer makes for a frame with nothing to
// draw, which must not touch the frame.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

#include "BriskletCapture/Recording/RecordingEffects.h"

using namespace capture;
using capture::app::RecordingEffects;

namespace {

Image gradient(int w, int h) {
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.row(y);
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = uint8_t(x * 255 / w);
            row[x * 4 + 1] = uint8_t(y * 255 / h);
            row[x * 4 + 2] = uint8_t((x + y) & 255);
            row[x * 4 + 3] = 255;
        }
    }
    return Image(std::move(b));
}

// The recorded area is 1920 × 1080 points; the 4K frame is the same area at scale 2.
const Rect kArea(0, 0, 1920, 1080);

// Parts: 1 the rings and the dot, 2 the key label, 4 the camera bubble.
std::unique_ptr<RecordingEffects> everything(const Image& camera, double& now, int parts = 7) {
    RecordingEffects::Options o;
    o.clicks = parts & 1;
    o.keys = parts & 2;
    o.style = ClickEffectStyle(3, 0.7, 50, 0.5);
    o.cameraShape = CameraShape::circle;
    o.cameraMirror = true;
    RecordingEffects::Services s;
    s.now = [&now] { return now; };
    if (parts & 4) s.cameraFrame = [camera] { return camera; };
    auto effects = std::make_unique<RecordingEffects>(o, kArea, s);
    effects->setCameraRect(Rect(1600, 40, 280, 280));
    now = 10.0;
    effects->pressed(Point{400, 300});
    now = 10.1;
    effects->pressed(Point{900, 600});
    now = 10.2;
    effects->pressed(Point{1300, 500});  // held: the dot shows too
    effects->keyPressed(0, "a", KeyModifiers{KeyModifiers::command | KeyModifiers::shift}, false);
    now = 10.3;
    return effects;
}

void renderEverything(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const bool handedOver = state.range(3) != 0;
    Image frame = gradient(w, h);
    double now = 0;
    auto effects = everything(gradient(1280, 720), now, int(state.range(2)));
    if (!effects->needsCompositing(now)) state.SkipWithError("nothing to draw");
    const uint8_t* pixels = frame.row(0);
    for (auto _ : state) {
        if (handedOver) {
            // The overlays pile up on the same pixels, which costs the drawing the same each time.
            frame = effects->render(std::move(frame), Size{double(w), double(h)}, now);
            benchmark::DoNotOptimize(frame);
        } else {
            Image out = effects->render(frame, Size{double(w), double(h)}, now);
            benchmark::DoNotOptimize(out);
        }
    }
    if (handedOver && frame.row(0) != pixels) state.SkipWithError("the handed-over frame was copied");
}

void copyFrame(benchmark::State& state) {
    const Image frame = gradient(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        Image out(frame.copyPixels());
        benchmark::DoNotOptimize(out);
    }
}

void nothingToDraw(benchmark::State& state) {
    RecordingEffects::Options o;
    o.clicks = true;
    o.keys = true;
    RecordingEffects::Services s;
    s.now = [] { return 0.0; };
    RecordingEffects effects(o, kArea, s);
    const Image frame = gradient(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        bool draw = effects.needsCompositing(20.0);
        benchmark::DoNotOptimize(draw);
        if (draw) state.SkipWithError("drew");
    }
}

}  // namespace

BENCHMARK(renderEverything)->Args({1920, 1080, 7, 1})->Args({3840, 2160, 7, 1})
    ->Args({1920, 1080, 7, 0})->Args({3840, 2160, 7, 0})
    ->Args({1920, 1080, 1, 1})->Args({1920, 1080, 2, 1})->Args({1920, 1080, 4, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(copyFrame)->Args({1920, 1080})->Args({3840, 2160})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(nothingToDraw)->Args({1920, 1080})->Args({3840, 2160})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Fonts and painting need an application object; no screen is needed.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
