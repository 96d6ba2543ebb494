// Redrawing a pinned 3840 × 2160 capture while the wheel zooms it, offscreen: one Ctrl+wheel step
// changes the zoom, and the picture is repainted at once into the window's backing store. The
// steps go up and down around a starting zoom, so each run stays in one sampling mode: smooth
// below 3×, blocks from 3× on. The pin window has its first size on a 3840 × 2160 screen
// (1440 × 810).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdlib>
#include <memory>

#include "BriskletCapture/Library/Pins/PinController.h"
#include "BriskletCapture/Library/Pins/PinView.h"
#include "BriskletCapture/Library/Pins/PinWindow.h"
#include "Support/FakeScreenLocator.h"

using namespace capture;
using namespace capture::app;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

// A busy screenshot-like picture, so the scaling has real pixels to sample.
std::string writeCapture() {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = 0xff000000u | uint32_t(((x * 7 + y) & 0xff) << 16) | uint32_t(((y / 9) & 0xff) << 8) |
                     uint32_t(((x / 40) * 37) & 0xff);
    }
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    const std::string path = std::string(std::getenv("BRISKLET_CAPTURE_HOME")) + "/pin.png";
    image.save(QString::fromStdString(path), "PNG");
    return path;
}

struct Scene {
    AppBus bus;
    std::shared_ptr<PinController> pins;
    PinWindow* window = nullptr;

    Scene() {
        static const std::string file = writeCapture();
        auto screens = std::make_shared<test::FakeScreenLocator>();
        screens->main = ScreenArea{QRect(0, 0, kWidth, kHeight), QRect(0, 0, kWidth, kHeight)};
        screens->list = {*screens->main};
        PinServices s;
        s.bus = &bus;
        s.scheduler = std::make_shared<ManualScheduler>();
        s.screens = screens;
        s.selectionActive = [] { return false; };
        s.reduceMotion = [] { return true; };
        s.windowsChanged = [] {};
        pins = PinController::create(std::move(s));
        MediaItem item;
        item.id = Uuid::random();
        item.url = Url::fileURL(file);
        item.screenRect = Rect{0, 0, kWidth, kHeight};
        pins->pin(item, std::nullopt);
        window = pins->window(item.id);
        if (window) window->finishAnimations();
        // The window is painted only once the platform has exposed it.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
};

void zoomSteps(benchmark::State& state, double startZoom) {
    Scene scene;
    if (!scene.window) {
        state.SkipWithError("no pin window");
        return;
    }
    PinView* view = scene.window->content();
    view->setZoom(startZoom);
    view->repaint();
    int64_t i = 0;
    for (auto _ : state) {
        // One notch up, one down: 1.1 then 0.9, drifting slowly, never out of the mode.
        const bool up = (i++ % 2) == 0;
        if (view->state().zoom() > startZoom * 1.2 || view->state().zoom() < startZoom / 1.2)
            view->setZoom(startZoom);
        view->scrolled(QPointF(0, up ? 120 : -120), true);
        view->repaint();
    }
    state.counters["zoom"] = view->state().zoom();
}

// The reference: the same steps drawn by Qt's painter alone (the picture scaled into its rectangle
// through the rounded clip, the border stroked over it) into an image the window's size.
void BM_QtPainterSmooth(benchmark::State& state) {
    Scene scene;
    if (!scene.window) {
        state.SkipWithError("no pin window");
        return;
    }
    PinView* view = scene.window->content();
    QImage out(view->size(), QImage::Format_ARGB32_Premultiplied);
    const QImage& picture = view->image();
    int64_t i = 0;
    for (auto _ : state) {
        const double zoom = (i++ % 2) == 0 ? 0.6 * 1.1 : 0.6;
        const double w = picture.width() * zoom, h = picture.height() * zoom;
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(out.rect()), 10, 10);
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF((out.width() - w) / 2, (out.height() - h) / 2, w, h), picture);
        p.setClipping(false);
        p.setPen(QPen(QColor(0, 0, 0, 46), 1));
        p.drawRoundedRect(QRectF(out.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    benchmark::DoNotOptimize(out.constBits());
}

void BM_WheelZoomSmooth(benchmark::State& state) {
    zoomSteps(state, 0.6);
}
void BM_WheelZoomBlocks(benchmark::State& state) {
    zoomSteps(state, 3.5);
}

}  // namespace

BENCHMARK(BM_QtPainterSmooth)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelZoomSmooth)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelZoomBlocks)->Iterations(200)->Unit(benchmark::kMillisecond);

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
