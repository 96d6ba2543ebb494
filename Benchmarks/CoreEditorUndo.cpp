// Undo and redo in the editor model on a document of 500 items over a 5120×2880 picture (target:
// under 5 ms each), and how much memory 100 recorded edits add (target: under 64 MB). The base
// is shared by every snapshot, so an edit costs a copy of the document, never of the pixels.
// And an arrow-key nudge of a whole selection of 1,000 to 8,000 items: its cost must grow with
// the number of items, not with its square (the fitted complexity is printed).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/FileSystem.h"

using namespace capture;

namespace {

struct Bench {
    std::string folder = [] {
        char name[] = "/tmp/brisklet-undo-XXXXXX";
        return std::string(::mkdtemp(name));
    }();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{folder + "/defaults.json"};
    EditorAssets assets;
    EditorSessions sessions;
    std::shared_ptr<EditorModel> model;

    explicit Bench(int count = 500) {
        ImageBuffer pixels(5120, 2880);
        pixels.fill({30, 60, 90, 255});
        EditorModel::Services s;
        s.mainThread = main;
        s.background = main;
        s.scheduler = scheduler;
        s.clock = scheduler->clock();
        s.defaults = &defaults;
        s.sessions = &sessions;
        s.assets = &assets;
        s.measure = [](const std::string& t, const AnnotationStyle& st) { return Size{8.0 * t.size(), st.fontSize}; };
        model = EditorModel::create(Url::fileURL(folder + "/shot.png"), Image(std::move(pixels)),
                                    [](const MediaItem&) {}, [] {}, std::move(s));
        std::vector<Annotation> items;
        for (int i = 0; i < count; ++i) {
            const AnnotationKind kind = allCases<AnnotationKind>()[size_t(i) % 12];
            Annotation a(Uuid::random(), kind, Rect(i * 7 % 5000, i * 5 % 2800, 80, 40));
            if (!isBox(kind))
                for (int p = 0; p < 40; ++p) a.points.push_back(Point{double(i + p), double(p * 3)});
            a.text = kind == AnnotationKind::text ? "주석 " + std::to_string(i) : "";
            items.push_back(std::move(a));
        }
        model->add(items, false);
        main->drain();
    }
    ~Bench() {
        model.reset();
        std::error_code e;
        std::filesystem::remove_all(folder, e);
    }
};

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_UndoRedo(benchmark::State& state) {
    Bench b;
    b.model->setTool(EditorTool::select);
    for (int i = 0; i < 20; ++i) {
        b.model->setSelection({b.model->doc().annotations[size_t(i)].id});
        b.model->nudge(1, 1);
        b.scheduler->advance(1.5);
    }
    bool undoing = true;
    int n = 0;
    for (auto _ : state) {
        if (undoing)
            b.model->undo();
        else
            b.model->redo();
        if (++n == 20) {
            n = 0;
            undoing = !undoing;
        }
    }
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond);

void BM_HundredEditsMemory(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Bench b;
        b.model->setTool(EditorTool::select);
        const double before = residentMB();
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            b.model->setSelection({b.model->doc().annotations[size_t(i % 500)].id});
            b.model->nudge(2, 0);
            b.scheduler->advance(1.5);
        }
        state.PauseTiming();
        state.counters["grown_MB"] = residentMB() - before;
        state.counters["target_MB"] = 64;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HundredEditsMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NudgeWholeSelection(benchmark::State& state) {
    Bench b(int(state.range(0)));
    b.model->selectAll();
    for (auto _ : state) {
        b.model->nudge(1, 0);
        b.scheduler->advance(1.5);
    }
    if (b.model->selection().size() != size_t(state.range(0))) state.SkipWithError("the selection was lost");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NudgeWholeSelection)->RangeMultiplier(2)->Range(1000, 8000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
