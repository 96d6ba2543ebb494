// The canvas hit-tests every item under the pointer on each move, and a document is encoded on
// every sidecar write and decoded on every open: measure both on documents heavier than users
// make (targets: 0.5 ms per pointer position, 5 ms per encode or decode).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <unistd.h>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/Annotations/EditHistory.h"
#include "CaptureCore/Shared/Imaging/Image.h"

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
    for (auto _ : state) benchmark::DoNotOptimize(annotationDocumentJson(doc));
}
BENCHMARK(BM_EncodeDocument1000Items)->Unit(benchmark::kMillisecond);

void BM_DecodeDocument1000Items(benchmark::State& state) {
    const std::string text = annotationDocumentJson(makeDocument(1000, 50));
    state.counters["bytes"] = static_cast<double>(text.size());
    for (auto _ : state) benchmark::DoNotOptimize(annotationDocumentFromJson(text));
}
BENCHMARK(BM_DecodeDocument1000Items)->Unit(benchmark::kMillisecond);

// The same through the JSON tree, which the one-pass coders replace on this path: the reference
// the figures above are read against.
void BM_EncodeDocument1000ItemsThroughTree(benchmark::State& state) {
    const auto doc = makeDocument(1000, 50);
    for (auto _ : state) benchmark::DoNotOptimize(coding::serialize(coding::encode(doc)));
}
BENCHMARK(BM_EncodeDocument1000ItemsThroughTree)->Unit(benchmark::kMillisecond);

void BM_DecodeDocument1000ItemsThroughTree(benchmark::State& state) {
    const std::string text = coding::serialize(coding::encode(makeDocument(1000, 50)));
    for (auto _ : state) benchmark::DoNotOptimize(coding::decode<AnnotationDocument>(coding::parse(text)));
}
BENCHMARK(BM_DecodeDocument1000ItemsThroughTree)->Unit(benchmark::kMillisecond);

size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The editor keeps a snapshot per step: 100 edits of a 5K capture must share the image rather than
// copy 59 MB each (target: under 64 MB of growth).
void BM_HundredEditsOf5KDocument(benchmark::State& state) {
    struct Snapshot {
        AnnotationDocument document;
        std::shared_ptr<const Image> base;
    };
    ImageBuffer pixels(5120, 2880);
    std::memset(pixels.row(0), 0x80, pixels.bytesPerRow() * 2880);
    const auto base = std::make_shared<const Image>(Image(std::move(pixels)));
    for (auto _ : state) {
        const size_t before = residentBytes();
        EditHistory<Snapshot> history(100);
        Snapshot current{AnnotationDocument(5120, 2880, 2), base};
        for (int i = 0; i < 100; ++i) {
            history.record(current, std::nullopt, Date{double(i)}, 1.0);
            current.document.annotations.push_back(
                Annotation(Uuid::random(), AnnotationKind::rectangle, Rect(i, i, 100, 80)));
        }
        for (int i = 0; i < 50; ++i) current = *history.undo(current);
        state.counters["rss_growth_MB"] = static_cast<double>(residentBytes() - before) / 1e6;
        benchmark::DoNotOptimize(history);
    }
}
BENCHMARK(BM_HundredEditsOf5KDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
