// The settings window: from nothing to its first paint (the view built with the pane it opens on,
// laid out in its 840 × 640 window and painted once), warm and in a fresh process, and one keystroke in the sidebar's search field
// (the panes filtered and the list shown again). Offscreen, with the command table's shortcuts.
// The counter "budget_ratio" is the time over its budget (150 ms for the window, 5 ms for a
// keystroke): below 1 is within it.
#include <benchmark/benchmark.h>

#include <string_view>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BriskletCapture/Services/CommandTable.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Services/WindowTable.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "Support/FakeHotKeyBackend.h"

using namespace capture;
using namespace capture::app;

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
    QTemporaryDir dir;
    std::string file(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }
    UserDefaults defaults{file("defaults.json")};
    GlobalShortcuts keys{std::make_shared<test::FakeHotKeyBackend>(), GlobalShortcuts::Options{&defaults, {}}};
    std::shared_ptr<Executor> background = std::make_shared<TaskPoolExecutor>();
    SettingsStore store{"general", CapturePreferences::box(defaults).load(), &defaults};
    Fixture() { keys.setup(CommandTable::hotKeyEntries(CommandTable::build(std::make_shared<CommandTargets>()))); }
    CaptureSettingsView* view() {
        SettingsServices s;
        s.store = &store;
        s.shortcuts = &keys;
        s.login = std::make_shared<platform::XdgAutostart>(file("autostart"));
        s.background = background;
        s.notificationStatus = [](std::function<void(SystemNotifier::AuthorizationStatus)> done) {
            done(SystemNotifier::AuthorizationStatus::denied);
        };
        return new CaptureSettingsView(std::move(s));
    }
};

// Opens the window on `pane` and paints it once; answers the seconds it took.
double openAndPaint(Fixture& f, const std::string& pane) {
    f.store.setPane(pane);
    const auto start = Clock::now();
    std::unique_ptr<QWidget> window(WindowTable::standardWindow(f.view(), {840, 640}, QStringLiteral("설정")));
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&frame);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(frame.bits());
    return seconds;
}

void OpenToFirstPaint(benchmark::State& state, const char* pane) {
    Fixture f;
    double total = 0;
    for (auto _ : state) total += openAndPaint(f, pane);
    state.counters["budget_ratio"] = total / static_cast<double>(state.iterations()) / 0.150;
}
BENCHMARK_CAPTURE(OpenToFirstPaint, general, "general")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OpenToFirstPaint, capture, "capture")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OpenToFirstPaint, cards, "cards")->Unit(benchmark::kMillisecond)->UseRealTime();

void SearchKeystroke(benchmark::State& state) {
    Fixture f;
    std::unique_ptr<CaptureSettingsView> view(f.view());
    view->resize(840, 640);
    view->show();
    const QString words[] = {QStringLiteral("캡"), QStringLiteral("캡처"), QStringLiteral("r"), QStringLiteral("")};
    size_t i = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        view->searchField()->setText(words[i++ % 4]);
        QCoreApplication::processEvents();
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["budget_ratio"] = total / static_cast<double>(state.iterations()) / 0.005;
}
BENCHMARK(SearchKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The settings window's permission rows probe screen access by starting this executable with
    // the application's switch: answer it as the application's entry does, without benchmarking.
    if (argc > 1 && std::string_view(argv[1]) == "--check-screen") return 1;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The first opening in a fresh process, as the user meets it (fonts, icons and styles not
    // loaded yet): "--first-open <pane>" prints its milliseconds. settings-first-open.sh runs it
    // many times.
    if (argc > 2 && std::string_view(argv[1]) == "--first-open") {
        Fixture f;
        std::printf("%.2f\n", openAndPaint(f, argv[2]) * 1000);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
