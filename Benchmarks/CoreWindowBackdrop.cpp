// What laying a window capture on a backdrop costs: a full-screen window at the display scales in
// use, and the same canvas with growing shadow blur to show that the blur's cost does not follow
// its radius.
#include <benchmark/benchmark.h>

#include "CaptureCore/Capture/WindowBackdropRenderer.h"

using namespace capture;

namespace {

Image window(int w, int h) {
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, PixelBGRA{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255});
    return Image(std::move(b));
}

// Arguments: window width, height, scale, style (1 solid, 2 gradient).
void BM_WindowBackdrop(benchmark::State& state) {
    const Image w = window(int(state.range(0)), int(state.range(1)));
    WindowBackdrop settings;
    settings.style = state.range(3) == 1 ? WindowBackdrop::Style::solid : WindowBackdrop::Style::gradient;
    for (auto _ : state)
        benchmark::DoNotOptimize(WindowBackdropRenderer::apply(w, double(state.range(2)), settings));
    state.SetItemsProcessed(state.iterations() * w.width() * w.height());
}
BENCHMARK(BM_WindowBackdrop)
    ->Args({1440, 900, 1, 1})
    ->Args({2880, 1800, 2, 1})
    ->Args({2880, 1800, 2, 2})
    ->Args({3840, 2160, 2, 1})
    ->Unit(benchmark::kMillisecond);

// The same 2000 x 1200 canvas (no padding) with shadow blur 28, 56, 112 and 224 pixels.
void BM_WindowBackdropBlurRadius(benchmark::State& state) {
    const Image w = window(2000, 1200);
    WindowBackdrop settings;
    settings.style = WindowBackdrop::Style::solid;
    settings.padding = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(WindowBackdropRenderer::apply(w, double(state.range(0)), settings));
}
BENCHMARK(BM_WindowBackdropBlurRadius)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
