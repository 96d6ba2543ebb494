// The capture history at 50,000 entries: one list upsert into an empty database, the live
// listing, an ASCII search with a limit, a Korean search (every live row read, then matched in
// memory) and one retention pass, each against Debian's `sqlite3` shell running the same
// statements on a copy of the same file. The shell's time is its whole run minus a run that only
// opens the file ("SELECT 1;"), so both sides are charged for the statements alone; ours is the
// store's call on an open store. The table at the end gives ours ÷ the shell's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "CaptureCore/History/HistoryStore.h"
#include "MedianReporter.h"

extern char** environ;

using namespace capture;
namespace fs = std::filesystem;

namespace {

constexpr int kRows = 50000;
const Date kNow = Date::fromUnixSeconds(1767225600);
constexpr const char* kColumns =
    "id, kind, source, path, file_name, byte_size, width, height, duration, thumbnail_path, created, "
    "deleted, "
    "screen_x, screen_y, screen_w, screen_h";
const HistoryFilter kAscii{HistoryKindFilter::all, HistoryTimeFilter::all, "shot 4999", 50};
const HistoryFilter kKorean{HistoryKindFilter::all, HistoryTimeFilter::all, "캡처 4999", 50};
constexpr int kRetentionDays = 30;

std::string literal(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}
std::string literal(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

struct Fixture {
    fs::path folder;
    std::vector<HistoryRecord> records;
    fs::path empty, full, work;
    std::map<std::string, fs::path> scripts;

    Fixture() {
        folder = fs::temp_directory_path() / ("brisklet-bench-history-" + std::to_string(getpid()));
        fs::create_directories(folder);
        setenv("BRISKLET_CAPTURE_HOME", folder.c_str(), 1);
        for (int i = 0; i < kRows; ++i) {
            HistoryRecord r;
            r.item.id = Uuid::random();
            std::string name = (i % 2 ? "브리스클릿 캡처 " : "Screenshot ") + std::to_string(i) + ".png";
            r.item.url = Url::fileURL("/home/user/Pictures/Brisklet 캡처/" + name);
            r.item.kind = i % 10 == 0 ? MediaItem::Kind::video : MediaItem::Kind::image;
            r.item.source = MediaItem::Source::area;
            r.item.created = kNow.adding(-60.0 * 86400.0 * i / kRows);
            r.item.pixelSize = Size{2880, 1800};
            if (i % 3 == 0) r.item.screenRect = Rect(10, 20, 1440, 900);
            if (r.item.kind == MediaItem::Kind::video) r.item.duration = 12.5;
            r.byteSize = 100000 + i;
            r.thumbnail = Url::fileURL((folder / "Thumbnails" / (r.item.id.string() + ".jpg")).string());
            r.deleted = i % 50 == 0;
            records.push_back(std::move(r));
        }
        empty = folder / "empty.sqlite";
        full = folder / "full.sqlite";
        work = folder / "work.sqlite";
        HistoryStore(Url::fileURL(empty.string())).close();
        {
            HistoryStore store(Url::fileURL(full.string()));
            store.upsert(records);
        }
        writeScripts();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void writeScripts() {
        auto script = [&](const std::string& name, const std::string& body) {
            fs::path p = folder / (name + ".sql");
            std::ofstream(p) << body;
            scripts[name] = p;
        };
        script("baseline", "SELECT 1;\n");
        std::ostringstream upsert;
        upsert << "PRAGMA synchronous=NORMAL;\nBEGIN IMMEDIATE;\n";
        for (const auto& r : records) upsert << insertStatement(r) << "\n";
        upsert << "COMMIT;\n";
        script("upsert", upsert.str());
        const std::string select = std::string("SELECT ") + kColumns + " FROM captures";
        script("list", select + " WHERE deleted = 0 ORDER BY created DESC, id DESC;\n");
        script("ascii",
               select +
                   " WHERE deleted = 0 AND file_name LIKE '%shot 4999%' ESCAPE '\\' ORDER BY created "
                   "DESC, id DESC LIMIT 50;\n");
        script("korean", select + " WHERE deleted = 0 ORDER BY created DESC, id DESC;\n");
        std::ostringstream retention;
        retention << "PRAGMA synchronous=NORMAL;\n" << select << ";\nBEGIN IMMEDIATE;\n";
        for (const auto& r : HistoryRetention::expired(records, kRetentionDays, 0, kNow))
            retention << "DELETE FROM captures WHERE id = " << literal(r.id().string()) << ";\n";
        std::string hex = "[0-9A-Fa-f]", glob;
        for (int group : {8, 4, 4, 4, 12}) {
            if (!glob.empty()) glob += "-";
            for (int i = 0; i < group; ++i) glob += hex;
        }
        retention << "DELETE FROM captures WHERE id IS NULL OR id NOT GLOB " << literal(glob)
                  << ";\nCOMMIT;\n";
        script("retention", retention.str());
    }

    static std::string insertStatement(const HistoryRecord& r) {
        auto orNull = [](const auto& v, auto f) { return v ? f(*v) : std::string("NULL"); };
        const MediaItem& i = r.item;
        std::string path = i.url.path();
        std::ostringstream s;
        s << "INSERT OR REPLACE INTO captures (" << kColumns << ") VALUES (" << literal(i.id.string()) << ", "
          << literal(std::string(MediaItem::rawValue(i.kind))) << ", "
          << literal(std::string(MediaItem::rawValue(i.source))) << ", " << literal(path) << ", "
          << literal(i.url.lastPathComponent()) << ", "
          << orNull(r.byteSize, [](int64_t v) { return std::to_string(v); }) << ", "
          << orNull(i.pixelSize, [](Size v) { return literal(v.width); }) << ", "
          << orNull(i.pixelSize, [](Size v) { return literal(v.height); }) << ", "
          << orNull(i.duration, [](double v) { return literal(v); }) << ", "
          << orNull(r.thumbnail, [](const Url& u) { return literal(u.path()); }) << ", "
          << literal(i.created.unixSeconds()) << ", " << (r.deleted ? 1 : 0);
        for (int k = 0; k < 4; ++k)
            s << ", " << orNull(i.screenRect, [k](Rect v) {
                return literal(k == 0   ? v.origin.x
                               : k == 1 ? v.origin.y
                               : k == 2 ? v.size.width
                                        : v.size.height);
            });
        s << ");";
        return s.str();
    }

    void restore(const fs::path& from) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::error_code ec;
            fs::remove(work.string() + suffix, ec);
        }
        fs::copy_file(from, work);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// One run of the shell on `db` reading `script`, output thrown away; false when it could not run.
bool runShell(const fs::path& db, const fs::path& script) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, script.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string dbArg = db.string();
    const char* argv[] = {"sqlite3", "-batch", "-bail", dbArg.c_str(), nullptr};
    pid_t pid;
    int rc = posix_spawnp(&pid, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum Op { upsert, list, ascii, korean, retention };
const char* kOpNames[] = {"upsert", "list", "ascii", "korean", "retention"};

bool writes(Op op) {
    return op == upsert || op == retention;
}

void BM_Store(benchmark::State& state) {
    Fixture& f = fixture();
    Op op = static_cast<Op>(state.range(0));
    std::unique_ptr<HistoryStore> store;
    if (!writes(op)) store = std::make_unique<HistoryStore>(Url::fileURL(f.full.string()));
    size_t rows = 0;
    for (auto _ : state) {
        if (writes(op)) {
            state.PauseTiming();
            store.reset();
            f.restore(op == upsert ? f.empty : f.full);
            store = std::make_unique<HistoryStore>(Url::fileURL(f.work.string()));
            state.ResumeTiming();
        }
        switch (op) {
            case upsert:
                store->upsert(f.records);
                rows = f.records.size();
                break;
            case list:
                rows = store->records(false).size();
                break;
            case ascii:
                rows = store->records(kAscii, kNow).size();
                break;
            case korean:
                rows = store->records(kKorean, kNow).size();
                break;
            case retention:
                rows = store
                           ->applyRetention(kRetentionDays, 0, kNow,
                                            Url::fileURL((f.folder / "Captures").string()),
                                            Url::fileURL((f.folder / "Thumbnails").string()), {}, 600)
                           .removedIDs.size();
                break;
        }
    }
    state.counters["rows"] = double(rows);
    state.SetLabel(kOpNames[op]);
}

void BM_Shell(benchmark::State& state) {
    Fixture& f = fixture();
    Op op = static_cast<Op>(state.range(0));
    fs::path script = f.scripts[kOpNames[op]];
    if (!writes(op)) f.restore(f.full);
    for (auto _ : state) {
        if (writes(op)) {
            state.PauseTiming();
            f.restore(op == upsert ? f.empty : f.full);
            state.ResumeTiming();
        }
        if (!runShell(f.work, script)) {
            state.SkipWithError("sqlite3 (Debian package sqlite3) did not run the script");
            return;
        }
    }
    state.SetLabel(kOpNames[op]);
}

void BM_ShellBaseline(benchmark::State& state) {
    Fixture& f = fixture();
    f.restore(f.full);
    for (auto _ : state)
        if (!runShell(f.work, f.scripts["baseline"])) {
            state.SkipWithError("sqlite3 did not run");
            return;
        }
}

BENCHMARK(BM_Store)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(3);
BENCHMARK(BM_Shell)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(3);
BENCHMARK(BM_ShellBaseline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(10);

class RatioReporter : public MedianReporter {
public:
    void printRatios() {
        double base = medianMs.count("BM_ShellBaseline") ? medianMs["BM_ShellBaseline"] : 0;
        std::printf("\nsqlite3 start-up and open: %.2f ms (taken off each shell run)\n", base);
        std::printf("%-10s %10s %12s %8s\n", "operation", "ours (ms)", "sqlite3 (ms)", "ratio");
        for (int op = 0; op < 5; ++op) {
            std::string n = std::to_string(op);
            if (!medianMs.count("BM_Store/" + n) || !medianMs.count("BM_Shell/" + n)) continue;
            double ours = medianMs["BM_Store/" + n], shell = medianMs["BM_Shell/" + n] - base;
            std::printf("%-10s %10.2f %12.2f %8.2f\n", kOpNames[op], ours, shell,
                        shell > 0 ? ours / shell : 0.0);
        }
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
