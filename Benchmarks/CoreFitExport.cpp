// The card's "1MB 이하" export of a 5K screenshot under a 1,000,000-byte budget: BudgetFit (what
// the card uses) and the stepwise ImageExport::fit, with their whole-image encodes counted,
// against jpegoptim --size=1000k recompressing a quality-90 JPEG of the same picture (the whole
// process, as a user would run it), in the same run. "ratio" is the time divided by jpegoptim's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "CaptureCore/Files/BudgetFit.h"
#include "CaptureCore/Files/ImageExport.h"
#include "ScreenshotImages.h"

extern char** environ;

using namespace capture;

namespace {

const Image& fiveK() {
    static const Image image = [] {
        auto home = std::filesystem::temp_directory_path() / ("brisklet-bench-fit-" + std::to_string(getpid()));
        setenv("BRISKLET_CAPTURE_HOME", home.c_str(), 1);
        return bench::screenshot(5120, 2880, 2);
    }();
    return image;
}

std::string jpegOf5K() {
    static const std::string path = [] {
        auto file = std::filesystem::temp_directory_path() / ("brisklet-bench-fit-" + std::to_string(getpid()) + ".jpg");
        const auto data = ImageExport::data(fiveK(), CaptureImageFormat::jpeg, 0.9, 2);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return file.string();
    }();
    return path;
}

double oursSeconds = 0, stepwiseSeconds = 0, theirsSeconds = 0;

void BM_FitBudget(benchmark::State& state) {
    const Image& image = fiveK();
    BudgetFit::Stats stats;
    size_t bytes = 0;
    const auto started = std::chrono::steady_clock::now();
    int64_t runs = 0;
    for (auto _ : state) {
        stats = {};
        const ImageExport::FitResult result = BudgetFit::fit(image, 1'000'000, CaptureImageFormat::jpeg, 2, {}, &stats);
        bytes = result.data.size();
        state.counters["quality"] = result.quality.value_or(0);
        state.counters["factor"] = result.resizeFactor;
        ++runs;
    }
    oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / double(runs);
    state.counters["attempts"] = stats.attempts;
    state.counters["probes"] = stats.probes;
    state.counters["bytes"] = double(bytes);
}

void BM_FitStepwise(benchmark::State& state) {
    const Image& image = fiveK();
    int attempts = 0;
    size_t bytes = 0;
    const auto started = std::chrono::steady_clock::now();
    int64_t runs = 0;
    for (auto _ : state) {
        attempts = 0;
        const ImageExport::Encoder counting = [&](const Image& img, CaptureImageFormat format, double quality,
                                                  double scale) {
            ++attempts;
            return ImageExport::encode(img, format, quality, scale);
        };
        const ImageExport::FitResult result = ImageExport::fit(image, 1'000'000, CaptureImageFormat::jpeg, 2, counting);
        bytes = result.data.size();
        state.counters["quality"] = result.quality.value_or(0);
        state.counters["factor"] = result.resizeFactor;
        ++runs;
    }
    stepwiseSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / double(runs);
    state.counters["attempts"] = attempts;
    state.counters["bytes"] = double(bytes);
}

// jpegoptim rewrites its input: each run works on a fresh copy and writes to stdout.
void BM_FitJpegoptim(benchmark::State& state) {
    const std::string source = jpegOf5K();
    const std::string copy = source + ".work.jpg", out = source + ".out.jpg";
    const auto started = std::chrono::steady_clock::now();
    int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        const char* argv[] = {"jpegoptim", "--quiet", "--size=1000k", "--stdout", copy.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid;
        const int spawned = posix_spawnp(&pid, "jpegoptim", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("jpegoptim did not run (apt-get install jpegoptim)");
            return;
        }
        ++runs;
    }
    theirsSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / double(runs);
    state.counters["bytes"] = double(std::filesystem::file_size(out));
    if (oursSeconds > 0) state.counters["ratio"] = oursSeconds / theirsSeconds;
    if (stepwiseSeconds > 0) state.counters["stepwiseRatio"] = stepwiseSeconds / theirsSeconds;
}

}  // namespace

BENCHMARK(BM_FitBudget)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FitStepwise)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FitJpegoptim)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
