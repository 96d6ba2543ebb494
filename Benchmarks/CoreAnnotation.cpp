// The canvas hit-tests every item under the pointer on each move, and a document is encoded on
// every sidecar write and decoded on every open: measure both on documents heavier than users
// make (targets: 0.5 ms per pointer position, 5 ms per encode or decode).
#include <benchmark/benchmark.h>

#include <random>

#include "CaptureCore/Editor/AnnotationDocument.h"

using namespace capture;

namespace {

AnnotationDocument makeDocument(size_t items, size_t strokePoints) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0, 3000);
    AnnotationDocument d(Size{3840, 2160}, 1);
    for (size_t i = 0; i < items; ++i) {
        const AnnotationKind kind = allCases<AnnotationKind>()[i % 13];
        Annotation a(Uuid::random(), kind, Rect(coord(rng), coord(rng), 200, 120));
        if (!isBox(kind) || kind == AnnotationKind::counter) {
            const size_t n = kind == AnnotationKind::pen || kind == AnnotationKind::highlighter ? strokePoints : 2;
            double x = coord(rng), y = coord(rng);
            for (size_t p = 0; p < n; ++p) a.points.push_back({x += 0.7, y += (p % 40 < 20 ? 0.5 : -0.5)});
        }
        if (kind == AnnotationKind::arrow && i % 2) a.control = Point{coord(rng), coord(rng)};
        a.rotation = isRotatable(kind) ? 15 : 0;
        a.text = kind == AnnotationKind::text ? "주석 텍스트 Annotation" : "";
        d.annotations.push_back(a);
    }
    return d;
}

void BM_HitTest200Items(benchmark::State& state) {
    const auto doc = makeDocument(200, 5000);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(0, 3200);
    for (auto _ : state) {
        const Point p{coord(rng), coord(rng)};
        const Annotation* hit = nullptr;
        for (auto it = doc.annotations.rbegin(); it != doc.annotations.rend(); ++it)
            if (it->contains(p, 4)) {
                hit = &*it;
                break;
            }
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_HitTest200Items)->Unit(benchmark::kMicrosecond);

void BM_EncodeDocument1000Items(benchmark::State& state) {
    const auto doc = makeDocument(1000, 50);
    for (auto _ : state) benchmark::DoNotOptimize(coding::serialize(coding::encode(doc)));
}
BENCHMARK(BM_EncodeDocument1000Items)->Unit(benchmark::kMillisecond);

void BM_DecodeDocument1000Items(benchmark::State& state) {
    const std::string text = coding::serialize(coding::encode(makeDocument(1000, 50)));
    state.counters["bytes"] = static_cast<double>(text.size());
    for (auto _ : state) benchmark::DoNotOptimize(coding::decode<AnnotationDocument>(coding::parse(text)));
}
BENCHMARK(BM_DecodeDocument1000Items)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
