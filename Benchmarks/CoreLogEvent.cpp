// logEvent sits on the capture and recording paths: what one call costs the caller, from several
// worker threads at once, while the log's own queue does the file work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "CaptureCore/Shared/Diagnostics.h"

using namespace capture;

static void BM_LogEventCallerCost(benchmark::State& state) {
    static bool ready = [] {
        auto home = std::filesystem::temp_directory_path() / ("brisklet-bench-log-" + std::to_string(getpid()));
        setenv("BRISKLET_CAPTURE_HOME", home.c_str(), 1);
        return true;
    }();
    (void)ready;
    for (auto _ : state) logEvent("recording", "frame appended 1920x1080 pts=123456", Diagnostics::Level::debug);
    if (state.thread_index() == 0) Diagnostics::shared().flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogEventCallerCost)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
