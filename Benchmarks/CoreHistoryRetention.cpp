// One hourly retention pass over a history of 5,000 and of 50,000 entries (each with its thumbnail
// file) in which few expire: 10 entries have just passed the 30-day window and 5 were marked
// deleted since the last pass. The store's pass (SQLite picks the expired rows through its indexes)
// against the way it was done before in the same run: every row read and decoded, the rules
// applied in memory, the expired rows removed and the whole thumbnail folder swept against the
// remaining rows. Each pass runs on an open store that has made its first pass of the launch. The
// table at the end gives old ÷ new for each size, and how each way grows from 5,000 to 50,000.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "CaptureCore/History/HistoryRetention.h"
#include "CaptureCore/History/HistoryStore.h"
#include "MedianReporter.h"

using namespace capture;
namespace fs = std::filesystem;

namespace {

const Date kNow = Date::fromUnixSeconds(1767225600);
constexpr int kRetentionDays = 30;
constexpr int kExpiring = 10, kMarked = 5;
constexpr double kDay = 86400;

struct History {
    fs::path folder, database, work, thumbnails, managed;
    std::vector<HistoryRecord> records;

    explicit History(int rows) {
        folder = fs::temp_directory_path() /
                 ("brisklet-bench-retention-" + std::to_string(getpid()) + "-" + std::to_string(rows));
        thumbnails = folder / "Thumbnails";
        managed = folder / "Captures";
        fs::create_directories(thumbnails);
        fs::create_directories(managed);
        for (int i = 0; i < rows; ++i) {
            HistoryRecord r;
            r.item.id = Uuid::random();
            r.item.url = Url::fileURL("/home/user/Pictures/Brisklet 캡처/Screenshot " + std::to_string(i) + ".png");
            r.item.source = MediaItem::Source::area;
            r.item.pixelSize = Size{2880, 1800};
            // The first few have just left the window; the rest lie inside it.
            r.item.created = i < kExpiring ? kNow.adding(-kRetentionDays * kDay - 60.0 * (i + 1))
                                           : kNow.adding(-29.0 * kDay * (i - kExpiring) / rows);
            r.byteSize = 100000 + i;
            r.thumbnail = Url::fileURL((thumbnails / (r.item.id.string() + ".jpg")).string());
            records.push_back(std::move(r));
        }
        database = folder / "full.sqlite";
        work = folder / "work.sqlite";
        HistoryStore(Url::fileURL(database.string())).upsert(records);
        for (const auto& r : records) std::ofstream(r.thumbnail->path()) << "jpeg";
    }
    ~History() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A fresh copy of the database, opened, its first pass of the launch made a day ago (nothing
    // expired then), and the thumbnails of the expiring entries back; then the marks of the hour.
    std::unique_ptr<HistoryStore> prepare() {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::error_code ec;
            fs::remove(work.string() + suffix, ec);
        }
        fs::copy_file(database, work);
        for (int i = 0; i < kExpiring + kMarked; ++i) std::ofstream(records[size_t(i)].thumbnail->path()) << "jpeg";
        auto store = std::make_unique<HistoryStore>(Url::fileURL(work.string()));
        store->applyRetention(kRetentionDays, 0, kNow.adding(-kDay), url(managed), url(thumbnails), {}, 600);
        std::vector<Uuid> marked;
        for (int i = 0; i < kMarked; ++i) marked.push_back(records[size_t(kExpiring + i)].id());
        store->markDeleted(marked);
        return store;
    }
    static Url url(const fs::path& p) { return Url::fileURL(p.string()); }
};

History& history(int rows) {
    static std::map<int, std::unique_ptr<History>> made;
    auto& h = made[rows];
    if (!h) h = std::make_unique<History>(rows);
    return *h;
}

// The pass as it was: the whole table read, the rules in memory, the thumbnail folder swept.
size_t oldPass(HistoryStore& store, const History& h) {
    std::vector<HistoryRecord> all = store.records(true);
    std::vector<HistoryRecord> expired = HistoryRetention::expired(all, kRetentionDays, 0, kNow);
    std::vector<Uuid> ids;
    std::unordered_set<Uuid> gone;
    for (const auto& r : expired) ids.push_back(r.id()), gone.insert(r.id());
    store.remove(ids);
    std::vector<HistoryRecord> remaining;
    for (auto& r : all)
        if (!gone.count(r.id())) remaining.push_back(std::move(r));
    return HistoryStore::cleanFiles(expired, remaining, History::url(h.managed), History::url(h.thumbnails), {},
                                    kNow, 600)
        .removedIDs.size();
}

void BM_Retention(benchmark::State& state) {
    History& h = history(int(state.range(0)));
    const bool old = state.range(1) == 1;
    size_t removed = 0;
    std::unique_ptr<HistoryStore> store;
    for (auto _ : state) {
        state.PauseTiming();
        store.reset();
        store = h.prepare();
        state.ResumeTiming();
        removed = old ? oldPass(*store, h)
                      : store->applyRetention(kRetentionDays, 0, kNow, History::url(h.managed),
                                              History::url(h.thumbnails), {}, 600)
                            .removedIDs.size();
    }
    if (removed != size_t(kExpiring + kMarked)) state.SkipWithError("the pass removed another number of entries");
    state.counters["removed"] = double(removed);
    state.SetLabel(old ? "every row read (before)" : "selected in SQL");
}

BENCHMARK(BM_Retention)
    ->ArgsProduct({{5000, 50000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(3);

class RatioReporter : public MedianReporter {
public:
    void printRatios() {
        // Keyed by the entry count and whether every row is read ("5000/1" is the pass before).
        auto has = [&](const std::string& args) { return medianMs.count("BM_Retention/" + args) > 0; };
        auto ms = [&](const std::string& args) { return medianMs["BM_Retention/" + args]; };
        std::printf("\n%-8s %12s %14s %10s\n", "entries", "SQL (ms)", "before (ms)", "before/SQL");
        for (const char* n : {"5000", "50000"}) {
            const std::string fresh = std::string(n) + "/0", old = std::string(n) + "/1";
            if (!has(fresh) || !has(old)) continue;
            std::printf("%-8s %12.3f %14.3f %10.1f\n", n, ms(fresh), ms(old), ms(fresh) > 0 ? ms(old) / ms(fresh) : 0.0);
        }
        if (has("5000/0") && has("50000/0") && has("5000/1") && has("50000/1"))
            std::printf("growth from 5,000 to 50,000 entries (10x): SQL %.2fx, before %.2fx\n",
                        ms("50000/0") / ms("5000/0"), ms("50000/1") / ms("5000/1"));
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
