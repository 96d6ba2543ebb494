// An editor closed while its canvas still waits for blur tiles: what the closing costs the main
// thread (the cache goes with the editor), and what one preview tile of a large region costs.
//   Close        the cache destroyed with twelve tiles of a 5K capture still queued
//   PreviewTile  one gaussian preview tile of the whole 5K picture, at the preview's budget
//   FullTile     the reference: the same region blurred at full resolution (what every queued
//                tile cost before, and what the flattened image still does)
//
//   build/test/benchmarks/CoreBlurPreview
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "CaptureCore/Editor/Imaging/BlurPreviewCache.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"

using namespace capture;

namespace {

const Image& capture5K() {
    static const Image picture = [] {
        ImageBuffer b(5120, 2880);
        uint32_t seed = 11;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                b.setPixel(x, y, PixelBGRA{uint8_t(seed >> 8), uint8_t(x), uint8_t(y), 255});
            }
        return Image(std::move(b));
    }();
    return picture;
}

const Size kDocument{2560, 1440};

void Close(benchmark::State& state) {
    const Image& picture = capture5K();
    for (auto _ : state) {
        state.PauseTiming();
        auto main = std::make_shared<ManualExecutor>();
        auto cache = std::make_unique<BlurPreviewCache>(main);
        for (int i = 0; i < 12; ++i) {
            const Rect region(40.0 * i, 20.0 * i, 2400 - 40.0 * i, 1400 - 20.0 * i);
            cache->image(BlurPreviewCache::key(1, region, BlurStyle::gaussian, 20), [&picture, region] {
                return EditorFilters::blurRegion(picture, kDocument, region, BlurStyle::gaussian, 20,
                                                 BlurPreviewCache::kTilePixels);
            });
        }
        state.ResumeTiming();
        cache.reset();
        state.PauseTiming();
        main->drain();
        state.ResumeTiming();
    }
}
BENCHMARK(Close)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void PreviewTile(benchmark::State& state) {
    const Image& picture = capture5K();
    for (auto _ : state)
        benchmark::DoNotOptimize(EditorFilters::blurRegion(picture, kDocument, Rect(0, 0, 2560, 1440),
                                                           BlurStyle::gaussian, 20, BlurPreviewCache::kTilePixels));
}
BENCHMARK(PreviewTile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void FullTile(benchmark::State& state) {
    const Image& picture = capture5K();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            EditorFilters::blurRegion(picture, kDocument, Rect(0, 0, 2560, 1440), BlurStyle::gaussian, 20));
}
BENCHMARK(FullTile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
