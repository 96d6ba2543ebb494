// The media library's main-actor part of recording one capture (the upsert and the reload that
// publishes the new list; the thumbnail runs in the background and is left out) with 1,000 and
// 10,000 entries in the history, and the resident memory that 300 cached thumbnails of 400×267
// pixels add (the cache's byte limit is 64 MB; the target is that limit plus 20 %).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QMimeData>

#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Library/MediaLibrary.h"
#include "BriskletCapture/Library/ThumbnailMemory.h"

using namespace capture;
using namespace capture::app;

namespace {

struct NoMovies : platform::MovieReader {
    platform::MovieFacts facts(const std::string&) const override { return {}; }
    std::optional<Image> firstFrame(const std::string&, int) const override { return std::nullopt; }
};

MediaItem itemAt(const std::string& folder, int i) {
    MediaItem item;
    item.id = Uuid::random();
    item.url = Url::fileURL(folder + "/Shot " + std::to_string(i) + ".png");
    item.created = Date::systemNow().adding(-i);
    item.pixelSize = Size{2880, 1800};
    return item;
}

void BM_RecordMainThread(benchmark::State& state) {
    const int entries = int(state.range(0));
    const std::string root = std::filesystem::temp_directory_path() / ("brisklet-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/Captures");
    {
        HistoryStore store(Url::fileURL(root + "/History.sqlite"));
        std::vector<HistoryRecord> rows;
        for (int i = 0; i < entries; ++i) rows.push_back(HistoryRecord{itemAt(root + "/Captures", i), 1000, std::nullopt, false});
        store.upsert(rows);
    }
    auto main = std::make_shared<ManualExecutor>();
    auto background = std::make_shared<ManualExecutor>();
    MainActor::setExecutor(main);
    UserDefaults defaults(root + "/defaults.json");
    HistoryPreferences prefs;
    prefs.maxCount = 0;  // no retention run is scheduled, so the table keeps growing by one a record
    prefs.save(defaults);
    ThumbnailMemory memory;
    MediaLibrary::Dependencies deps;
    deps.folder = Url::fileURL(root);
    deps.managedFolder = Url::fileURL(root + "/Captures");
    deps.scheduler = std::make_shared<ManualScheduler>();
    deps.background = background;
    deps.movies = std::make_shared<NoMovies>();
    deps.defaults = &defaults;
    deps.memory = &memory;
    auto library = MediaLibrary::create(std::move(deps));
    int next = entries;
    for (auto _ : state) {
        library->record(itemAt(root + "/Captures", next++));
        state.PauseTiming();
        background->drain();  // availability check and thumbnail job, off the main thread
        main->drain();
        state.ResumeTiming();
    }
    library.reset();
    MainActor::setExecutor(nullptr);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_RecordMainThread)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(30);

size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(::sysconf(_SC_PAGESIZE));
}

void BM_ThumbnailMemoryResident(benchmark::State& state) {
    for (auto _ : state) {
        const size_t before = residentBytes();
        {
            ThumbnailMemory memory;
            for (int i = 0; i < 300; ++i) {
                ImageBuffer buffer(400, 267);
                buffer.fill(PixelBGRA{uint8_t(i), 80, 120, 255});
                memory.store(Image(std::move(buffer)), Uuid::random(), "/p/" + std::to_string(i) + ".png");
            }
            state.counters["cached"] = double(memory.count());
            state.counters["cache_MB"] = double(memory.bytes()) / (1024 * 1024);
            state.counters["rss_growth_MB"] = double(residentBytes() - before) / (1024 * 1024);
            state.counters["limit_plus_20pct_MB"] = 64 * 1.2;
        }
    }
}
BENCHMARK(BM_ThumbnailMemoryResident)->Iterations(1)->Unit(benchmark::kMillisecond);

// The files another program's clipboard references, read on the main thread at launch and at
// every retention pass: a text/uri-list of N files. Linear is the target (the complexity line
// of the report reads O(N)); de-duplicating against the list made so far was quadratic.
void BM_ClipboardReferences(benchmark::State& state) {
    QByteArray uris;
    for (int64_t i = 0; i < state.range(0); ++i)
        uris += "file:///home/user/Pictures/Screenshots/2025/capture-" + QByteArray::number(qlonglong(i)) + ".png\r\n";
    QMimeData content;
    content.setData("text/uri-list", uris);
    for (auto _ : state) benchmark::DoNotOptimize(MediaClipboard::referencedFiles(&content));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ClipboardReferences)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
