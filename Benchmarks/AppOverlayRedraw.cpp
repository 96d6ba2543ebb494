// Redrawing the selection overlay of one 3840 × 2160 screen per pointer event, offscreen: the
// session computes its state, the surface marks what changed and paints it at once into its
// backing store over the frozen screen. Three kinds of movement (the crosshair with its coordinate
// label, drawing a selection, the magnifier at 7×, the colour sampler's magnifier over the
// undimmed frozen screen), each 1,000 synthetic events, and for scale the
// same pointer moves with the whole screen repainted each time. The toolbar pair nudges an
// adjustable selection (which places the bar against it and redraws the overlay) with and without
// the toolbar's panel, which is repainted at once each time: their difference is what the bar adds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "BriskletCapture/Capture/Selection/OverlayPool.h"
#include "BriskletCapture/Capture/Selection/QtSelectionOverlays.h"
#include "BriskletCapture/Capture/Selection/QtSelectionToolbar.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"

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

    std::shared_ptr<QtSelectionToolbar> toolbar;

    explicit Scene(bool magnifier, ScreenSelection::Options options = {}, bool withToolbar = false) {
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
        if (withToolbar) {
            QtSelectionToolbar::Options bar;
            bar.screens = [screen] { return std::vector<OverlayScreen>{screen}; };
            bar.customSizes = [] { return std::vector<Size>{}; };
            toolbar = std::make_shared<QtSelectionToolbar>(bar);
            env.toolbar = toolbar;
        }
        session = ScreenSelection::create(
            std::move(options), [](std::optional<ScreenSelection::Result>) {}, env);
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

// The colour sampler: the frozen screen undimmed, the 11-pixel magnifier with its grid and hex.
void BM_PointerMovePicking(benchmark::State& state) {
    ScreenSelection::Options options;
    options.pickColor = true;
    Scene scene(false, options);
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

// An adjustable selection with the toolbar, nudged right a point per event.
void nudgeAdjustable(benchmark::State& state, bool withToolbar) {
    ScreenSelection::Options options;
    options.adjust = true;
    ScreenSelection::Toolbar toolbar;
    toolbar.buttons = CapturePreferences::defaultToolbarButtons();
    toolbar.handler = [](const ScreenSelection::Result&, ToolbarButtonSetting::Action) {};
    options.toolbar = toolbar;
    Scene scene(false, options, withToolbar);
    scene.session->mouseDown(Point{600, 1800}, 1, 0);
    scene.session->mouseDragged(Point{1400, 1200}, 0);
    scene.session->mouseUp(Point{1400, 1200}, 0);
    QWidget* panel = scene.toolbar ? scene.toolbar->panel() : nullptr;
    if (withToolbar && !panel) state.SkipWithError("no toolbar panel");
    platform::KeyPress right;
    right.keyCode = 124;
    int64_t i = 0;
    for (auto _ : state) {
        right.keyCode = (i++ / 500) % 2 ? 123 : 124;  // back and forth, never against the edge
        scene.session->overlayKeyDown(right);
        if (panel) panel->repaint();
    }
}
void BM_NudgeWithoutToolbar(benchmark::State& state) {
    nudgeAdjustable(state, false);
}
void BM_NudgeWithToolbar(benchmark::State& state) {
    nudgeAdjustable(state, true);
}

}  // namespace

BENCHMARK(BM_NudgeWithoutToolbar)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NudgeWithToolbar)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMoveCrosshair)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragSelection)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMoveMagnifier)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMovePicking)->Iterations(1000)->Unit(benchmark::kMillisecond);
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
