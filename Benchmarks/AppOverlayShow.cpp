// From the start of a selection to its overlay on the screen, on a private 3840 × 2160 Xvfb with
// openbox and a few windows, no compositing manager: the session freezes the display (the overlay
// cannot be see-through, so it paints the frozen screen), maps the pool's panel and paints its
// first frame. Nothing is encoded on the way. The time is taken until the server reports the panel
// viewable ("mapped"); the counter "painted_ms" is until its first frame has been drawn and sent.
// With a warm pool (panels made at launch, as the application does) and a cold one, and the colour
// sampler over a warm pool. The sampler shows the frozen screen from a copy the server keeps; its
// magnifier's moves (the same wandering path as AppOverlayRedraw's) are timed there too, each until
// the server has drawn it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "BriskletCapture/Capture/Selection/OverlayPool.h"
#include "BriskletCapture/Capture/Selection/QtSelectionOverlays.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "Platform/Qt/QtScheduler.h"
#include "Platform/X11/QtX11Connection.h"
#include "Support/X11TestServer.h"

using namespace capture;
using namespace capture::app;

namespace {

using Clock = std::chrono::steady_clock;

class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

bool allMapped(OverlayPool& pool) {
    for (OverlayPanel* p : pool.panels())
        if (!OverlayPool::isOnScreen(*p)) return false;
    return !pool.panels().empty();
}

// `grabbed`: the sampler's frozen screen grabbed into our memory and painted by the overlay, as it
// was before the server kept it, for comparison in the same run.
void show(benchmark::State& state, bool warm, bool picking = false, bool grabbed = false) {
    auto scheduler = std::make_shared<platform::QtScheduler>();
    std::unique_ptr<OverlayPool> pool;
    double painted = 0;
    for (auto _ : state) {
        if (!pool || !warm) {
            pool = std::make_unique<OverlayPool>(scheduler, OverlayPool::qtScreens,
                                                 Theme::translucencyAvailable());
            if (warm) pool->warmUp();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
        PaintWatch watch;
        const auto start = Clock::now();
        SelectionEnvironment env = SelectionEnvironment::standard(pool.get());
        if (grabbed)
            env.freezeDisplays = [](const std::vector<ScreenSource::Display>&) {
                return std::vector<ScreenSource::FrozenDisplay>{};
            };
        auto overlays = std::static_pointer_cast<QtSelectionOverlays>(env.overlays);
        ScreenSelection::Options options;
        options.pickColor = picking;
        auto session = ScreenSelection::create(
            std::move(options), [](std::optional<ScreenSelection::Result>) {}, env);
        session->show();
        if (overlays->count() == 0) {
            state.SkipWithError("no overlay");
            break;
        }
        overlays->surface(0)->installEventFilter(&watch);
        while (!allMapped(*pool)) QApplication::processEvents(QEventLoop::AllEvents, 1);
        const auto mapped = Clock::now();
        while (watch.paints == 0) QApplication::processEvents(QEventLoop::AllEvents, 1);
        platform::x11WindowViewable(uint64_t(overlays->panel(0)->windowNumber()));  // waits for the server
        // What the surface drew over the frozen screen goes on the screen service's connection.
        if (!session->frozenDisplays().empty()) session->frozenDisplays()[0].screen->read(Rect(0, 0, 1, 1));
        const auto drawn = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(mapped - start).count());
        painted += std::chrono::duration<double, std::milli>(drawn - start).count();

        session->finish(std::nullopt);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 50) QApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the event loop's turn
    }
    state.counters["painted_ms"] = painted / double(std::max<int64_t>(1, state.iterations()));
    pool.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_ShowOverlayWarmPool(benchmark::State& state) {
    show(state, true);
}
void BM_ShowOverlayColdPool(benchmark::State& state) {
    show(state, false);
}

// The colour sampler, which freezes the display whether or not a compositing manager runs.
void BM_ShowColorSamplerWarmPool(benchmark::State& state) {
    show(state, true, true);
}
void BM_ShowColorSamplerGrabbedWarmPool(benchmark::State& state) {
    show(state, true, true, true);
}

// The colour sampler's magnifier following the pointer over the frozen screen the server keeps:
// the session's state, the pixels read back around the pointer, the magnifier drawn over them and
// written into the frozen screen's window, until the server has handled it.
void BM_PointerMovePickingOnServer(benchmark::State& state) {
    auto scheduler = std::make_shared<platform::QtScheduler>();
    OverlayPool pool(scheduler, OverlayPool::qtScreens, Theme::translucencyAvailable());
    pool.warmUp();
    SelectionEnvironment env = SelectionEnvironment::standard(&pool);
    auto overlays = std::static_pointer_cast<QtSelectionOverlays>(env.overlays);
    ScreenSelection::Options options;
    options.pickColor = true;
    auto session = ScreenSelection::create(
        std::move(options), [](std::optional<ScreenSelection::Result>) {}, env);
    session->show();
    if (overlays->count() == 0 || session->frozenDisplays().empty() || !overlays->surface(0)->showsFrozen()) {
        state.SkipWithError("the sampler does not show a frozen screen kept by the server");
        return;
    }
    while (!allMapped(pool)) QApplication::processEvents(QEventLoop::AllEvents, 1);
    OverlaySurface* surface = overlays->surface(0);
    surface->setPaintsImmediately(true);
    platform::FrozenScreen& frozen = *session->frozenDisplays()[0].screen;
    int64_t i = 0;
    for (auto _ : state) {
        const double t = double(i++ % 1000);
        session->mouseMoved(Point{1920 + 1700 * std::sin(t / 97.0), 1080 + 950 * std::cos(t / 61.0)});
        frozen.read(Rect(0, 0, 1, 1));  // a round trip: the server has drawn the move
    }
    session->finish(std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

BENCHMARK(BM_PointerMovePickingOnServer)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowColorSamplerWarmPool)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowColorSamplerGrabbedWarmPool)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowOverlayWarmPool)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowOverlayColdPool)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    char home[] = "/tmp/brisklet-bench-XXXXXX";  // nothing of a real home is touched
    if (mkdtemp(home)) setenv("BRISKLET_CAPTURE_HOME", home, 1);
    capture::test::X11TestServer server("3840x2160");
    server.publishBackground(0x404850);
    for (int i = 0; i < 8; ++i)
        server.makeWindow(capture::test::X11TestServer::window(200 + 380 * i, 150 + 170 * i, 1200, 800,
                                                               0x203040UL * unsigned(i + 1) & 0xffffff)
                              .title("window " + std::to_string(i)));
    setenv("DISPLAY", server.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        ScreenSource::reset();  // its connection closes before the server goes
    }
    return 0;
}
