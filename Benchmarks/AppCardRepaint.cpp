// One frame of a card's swipe on a 2× screen, offscreen: the card host (its tilt, hover lift and
// opacity effect) with the full card face over a 480-pixel preview, drawn into a device-pixel-
// ratio-2 backing image, the pose changing every frame as during the animation. The budget is
// 2 ms a frame; "frame_ms" is the mean time of one frame, "budget" that time divided by 2 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>

#include "BriskletCapture/Library/Cards/CardView.h"
#include "BriskletCapture/Widgets/Theme.h"

using namespace capture;
using namespace capture::app;

namespace {

Image preview() {
    ImageBuffer b(480, 270);
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x)
            b.setPixel(x, y, PixelBGRA{uint8_t(x * 255 / 480), uint8_t(y * 255 / 270), uint8_t((x ^ y) & 255), 255});
    return Image(std::move(b), ColorSpace::sRGB(), 2);
}

void BM_SwipeFrame(benchmark::State& state) {
    const bool translucent = state.range(0) == 1;
    Theme::setTranslucencyOverride(translucent);
    MediaItem item;
    item.id = Uuid::random();
    item.url = Url::fileURL("/tmp/Shot.png");
    item.kind = MediaItem::Kind::image;
    CardModel card(item.id, item, "캡처", 10, Date());
    card.thumbnail = preview();
    card.hovered = true;
    CardContentActions actions;
    actions.enabled = [](CardAction) { return true; };
    actions.perform = [](CardAction) {};
    actions.togglePinOpen = [] {};
    QWidget panel;
    panel.resize(400, 260);
    auto* host = new CardHost({}, item.id, &panel);
    host->setGeometry(40, 40, 244, 158);
    host->setRootView(CardContent::factory()(card, CardSlots{}, QSize(244, 158), actions, host));
    card.publish();
    QImage target(QSize(400, 260) * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    int frame = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const double t = (frame++ % 120) * 1.5;  // 0 … 178 points outwards
        host->move(40 + int(t / 4), 40);
        host->rotation = 0.03 * t;
        host->setAlpha(1 - t / 400);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        panel.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double ms = 1000 * seconds / double(state.iterations());
    state.counters["frame_ms"] = ms;
    state.counters["budget"] = ms / 2.0;
    state.SetLabel(translucent ? "compositor: shadow and lift" : "no compositor");
    Theme::setTranslucencyOverride(std::nullopt);
}

}  // namespace

BENCHMARK(BM_SwipeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char home[] = "/tmp/brisklet-bench-XXXXXX";
    if (mkdtemp(home)) setenv("BRISKLET_CAPTURE_HOME", home, 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
