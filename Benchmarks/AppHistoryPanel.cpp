// The history panel with 10,000 entries, on Qt's offscreen platform: from show() to the first
// painted frame (target under 100 ms), one keystroke of the search applied to the grid (the
// debounced filter and the view's update, target under 16 ms), and one frame of scrolling the
// grid by a row with every thumbnail in the in-memory cache (target under 8 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QWidget>
#include <filesystem>
#include <string>

#include "BriskletCapture/Library/History/HistoryPanelController.h"
#include "BriskletCapture/Library/History/HistoryPanelView.h"
#include "BriskletCapture/Library/MediaLibrary.h"
#include "BriskletCapture/Library/ThumbnailMemory.h"

using namespace capture;
using namespace capture::app;

namespace {

constexpr int kEntries = 10000;

struct NoMovies : platform::MovieReader {
    platform::MovieFacts facts(const std::string&) const override { return {}; }
    std::optional<Image> firstFrame(const std::string&, int) const override { return std::nullopt; }
};

struct Setup {
    std::string root =
        std::filesystem::temp_directory_path() / ("brisklet-panel-bench-" + std::to_string(::getpid()));
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<UserDefaults> defaults;
    ThumbnailMemory memory{kEntries, size_t(1) << 31};
    std::shared_ptr<MediaLibrary> library;

    Setup() {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/Captures");
        {
            HistoryStore store(Url::fileURL(root + "/History.sqlite"));
            std::vector<HistoryRecord> rows;
            ImageBuffer pixels(400, 250);
            pixels.fill(PixelBGRA{90, 60, 200, 255});
            const Image thumbnail(std::move(pixels));
            for (int i = 0; i < kEntries; ++i) {
                MediaItem item;
                item.id = Uuid::random();
                item.url = Url::fileURL(root + "/Captures/브리스클릿 캡처 " + std::to_string(i) + ".png");
                item.created = scheduler->clock()->now().adding(-60.0 * i);
                rows.push_back(HistoryRecord{item, 1000, std::nullopt, false});
                memory.store(thumbnail, item.id, item.url.path());
            }
            store.upsert(rows);
        }
        MainActor::setExecutor(main);
        defaults = std::make_unique<UserDefaults>(root + "/defaults.json");
        MediaLibrary::Dependencies deps;
        deps.folder = Url::fileURL(root);
        deps.managedFolder = Url::fileURL(root + "/Captures");
        deps.scheduler = scheduler;
        deps.clock = scheduler->clock();
        deps.background = background;
        deps.movies = std::make_shared<NoMovies>();
        deps.defaults = defaults.get();
        deps.memory = &memory;
        HistoryPreferences prefs;
        prefs.maxCount = 0;
        prefs.retentionDays = 0;
        prefs.save(*defaults);
        library = MediaLibrary::create(std::move(deps));
    }
    ~Setup() {
        library.reset();
        std::filesystem::remove_all(root);
    }

    std::shared_ptr<HistoryPanelController> panel() {
        HistoryPanelController::Services s;
        s.model.scheduler = scheduler;
        s.model.clock = scheduler->clock();
        s.thumbnails = {library->thumbnailFolder(), &memory, nullptr, background};
        s.pointer = [] { return QPoint(10, 10); };
        s.animate = false;
        return HistoryPanelController::create(
            library, [](const MediaItem&) {}, std::move(s));
    }
    // Availability checks and thumbnail jobs of the library, off the timing.
    void settle() {
        while (background->drain() + main->drain() > 0) {
        }
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void paint(QWidget* w) {
    QImage target(w->size(), QImage::Format_ARGB32_Premultiplied);
    w->render(&target);
    benchmark::DoNotOptimize(target.constBits());
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = s.panel();
        state.ResumeTiming();
        controller->show(false);
        paint(controller->panel());
        state.PauseTiming();
        controller->hide();
        controller.reset();
        s.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SearchKeystroke(benchmark::State& state) {
    Setup& s = setup();
    auto controller = s.panel();
    controller->show(true);
    controller->model().setExpanded(true);
    controller->flushChanges();
    const char* texts[] = {"캡처 1", "캡처 12", "캡처 123", "캡처 12", "캡처 1", "캡처"};
    size_t i = 0;
    for (auto _ : state) {
        controller->model().setQuery(texts[i++ % 6]);
        s.scheduler->advance(HistoryPanelModel::kQueryDelay);
        controller->flushChanges();
        paint(controller->panel());
    }
    controller->hide();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(60);

// The filter alone, for comparison with the keystroke: what the view adds is the rest.
void BM_FilterOnly(benchmark::State& state) {
    Setup& s = setup();
    const char* texts[] = {"캡처 1", "캡처 12", "캡처 123"};
    size_t i = 0;
    for (auto _ : state) {
        HistoryFilter filter{HistoryKindFilter::all, HistoryTimeFilter::all, texts[i++ % 3], 0};
        benchmark::DoNotOptimize(filter.apply(s.library->records(), s.scheduler->clock()->now()));
    }
}
BENCHMARK(BM_FilterOnly)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_GridScrollFrame(benchmark::State& state) {
    Setup& s = setup();
    auto controller = s.panel();
    controller->show(true);
    controller->model().setExpanded(true);
    controller->flushChanges();
    QScrollBar* bar = controller->view()->cardArea()->verticalScrollBar();
    const int row = 105 + 34 + 12;
    for (auto _ : state) {
        bar->setValue(bar->value() + row >= bar->maximum() ? 0 : bar->value() + row);
        paint(controller->view()->cardArea()->viewport());
    }
    controller->hide();
}
BENCHMARK(BM_GridScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
