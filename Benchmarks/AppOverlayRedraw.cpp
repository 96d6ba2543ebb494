// Redrawing the selection overlay of one 3840 × 2160 screen per pointer event, offscreen: the
// session computes its state, the surface marks what changed and paints it at once into its
// backing store over the frozen screen. Three kinds of movement (the crosshair with its coordinate
// label, drawing a selection, the magnifier at 7×), each 1,000 synthetic events, and for scale the
// same pointer moves with the whole screen repainted each time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "BriskletCapture/Capture/OverlayPool.h"
#include "BriskletCapture/Capture/QtSelectionOverlays.h"
#include "BriskletCapture/Capture/ScreenSelection.h"

using namespace capture;
using namespace capture::app;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
const Rect kFrame(0, 0, kWidth, kHeight);

// A busy desktop: bands of colour with some texture, so nothing compresses away.
Image desktop() {
    ImageBuffer b(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = b.row(y);
        for (int x = 0; x < kWidth; ++x) {
            row[4 * x + 0] = uint8_t((x * 7 + y) & 0xff);
            row[4 * x + 1] = uint8_t((y / 9) & 0xff);
            row[4 * x + 2] = uint8_t(((x / 40) * 37) & 0xff);
            row[4 * x + 3] = 255;
        }
    }
    return Image(std::move(b));
}

class NoKeyboard : public platform::KeyboardGrab {
public:
    bool grab(uint64_t) override { return true; }
    void release() override {}
    bool held() const override { return false; }
};

struct Scene {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<OverlayPool> pool;
    std::shared_ptr<QtSelectionOverlays> overlays;
    std::shared_ptr<ScreenSelection> session;
    Image frozen = desktop();

    explicit Scene(bool magnifier) {
        OverlayScreen screen;
        screen.displayId = 1;
        screen.frame = screen.visibleFrame = kFrame;
        screen.geometry = QRect(0, 0, kWidth, kHeight);
        pool = std::make_unique<OverlayPool>(
            scheduler, [screen] { return std::vector<OverlayScreen>{screen}; }, false);
        pool->warmUp();
        overlays = std::make_shared<QtSelectionOverlays>(*pool);
        SelectionEnvironment env;
        env.overlays = overlays;
        env.scheduler = scheduler;
        env.clock = scheduler->clock();
        env.keyboard = std::make_shared<NoKeyboard>();
        env.loadPreferences = [magnifier] {
            CapturePreferences p;
            p.magnifierByDefault = magnifier;
            return p;
        };
        env.updatePreferences = [](const std::function<void(CapturePreferences&)>&) {
            return CapturePreferences{};
        };
        env.displays = [] { return std::vector<ScreenSource::Display>{{1, kFrame, 1, std::nullopt}}; };
        env.pointer = [] { return Point{200, 200}; };
        env.grabDisplays = [this](const std::vector<ScreenSource::Display>&) {
            return std::vector<CaptureSlice>{CaptureSlice{frozen, kFrame}};
        };
        env.preview = [](const ScreenSource::Display&, int) -> Image { throw std::runtime_error("unused"); };
        env.copyText = [](const std::string&) {};
        session = ScreenSelection::create(
            {}, [](std::optional<ScreenSelection::Result>) {}, env);
        session->show();
        overlays->surface(0)->setPaintsImmediately(true);
        QApplication::processEvents();  // the first, whole paint
    }
    ~Scene() {
        session.reset();
        overlays.reset();
        pool.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

Point along(int64_t i) {
    // A wandering path over the whole screen, a few points per event as a hand moves.
    const double t = double(i % 1000);
    return Point{1920 + 1700 * std::sin(t / 97.0), 1080 + 950 * std::cos(t / 61.0)};
}

void BM_PointerMoveCrosshair(benchmark::State& state) {
    Scene scene(false);
    int64_t i = 0;
    for (auto _ : state) scene.session->mouseMoved(along(i++));
}

void BM_DragSelection(benchmark::State& state) {
    Scene scene(false);
    scene.session->mouseDown(Point{600, 1800}, 1, 0);
    int64_t i = 0;
    for (auto _ : state) {
        const double t = double(i++ % 1000);
        scene.session->mouseDragged(Point{700 + 2.7 * t, 1700 - 1.3 * t}, 0);
    }
}

void BM_PointerMoveMagnifier(benchmark::State& state) {
    Scene scene(true);
    int64_t i = 0;
    for (auto _ : state) scene.session->mouseMoved(along(i++));
}

void BM_PointerMoveNoPaint(benchmark::State& state) {
    Scene scene(false);
    scene.overlays->surface(0)->setPaintsImmediately(false);
    int64_t i = 0;
    for (auto _ : state) scene.session->mouseMoved(along(i++));
}
BENCHMARK(BM_PointerMoveNoPaint)->Iterations(1000)->Unit(benchmark::kMillisecond);

void BM_PointerMoveFullRepaint(benchmark::State& state) {
    Scene scene(false);
    OverlaySurface* surface = scene.overlays->surface(0);
    int64_t i = 0;
    for (auto _ : state) {
        scene.session->mouseMoved(along(i++));
        surface->repaint();
    }
}

}  // namespace

BENCHMARK(BM_PointerMoveCrosshair)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragSelection)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMoveMagnifier)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMoveFullRepaint)->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char home[] = "/tmp/brisklet-bench-XXXXXX";  // nothing of a real home is touched
    if (mkdtemp(home)) setenv("BRISKLET_CAPTURE_HOME", home, 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
