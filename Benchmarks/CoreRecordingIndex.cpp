// The finishing copy of a recording: a 10-minute 1080p30 working movie (fragmented, with two
// sound tracks, at the high quality's 12.4 Mbit/s) given its index in front, against the ffmpeg
// tool's `-c copy -movflags +faststart` of the same fragments, in the same run. Prints both medians
// and their ratio.
//
//   CoreRecordingIndex [folder] [Google Benchmark flags]
//
// The folder (the current one unless given) needs some 3 GB: the take, our working copy and the
// ffmpeg tool's output.
// The take is made once with the ffmpeg tool (a minute of testsrc2, copied ten times over into one
// fragmented movie of quarter-second fragments, as the recording writer's muxer writes them) and kept
// in the build folder. Before each of our runs it is laid after the writer's reservation in a new
// file and synced, as a recording's writer leaves it (its fragments are written back as they come);
// only the indexing is timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CaptureCore/Recording/FragmentedMovie.h"
#include "MedianReporter.h"

namespace fs = std::filesystem;
using namespace capture;

namespace {

fs::path kFolder = fs::current_path() / "recording-index";
fs::path kTake, kWorking, kReference;

bool makeTake() {
    if (fs::exists(kTake)) return true;
    fs::create_directories(kFolder);
    const std::string minute = (kFolder / "minute.mp4").string(), list = (kFolder / "list.txt").string();
    std::fprintf(stderr, "making the 10-minute take once...\n");
    if (std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=60 -f lavfi -i sine=f=440:d=60 "
                     "-f lavfi -i sine=f=660:d=60 -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -b:v 12440k "
                     "-maxrate 12440k -bufsize 24880k -g 30 -c:a aac -b:a 128k -ac 2 '" +
                     minute + "'")
                        .c_str()) != 0)
        return false;
    if (FILE* f = std::fopen(list.c_str(), "w")) {
        for (int i = 0; i < 10; ++i) std::fprintf(f, "file '%s'\n", minute.c_str());
        std::fclose(f);
    }
    return std::system(("ffmpeg -v error -y -f concat -safe 0 -i '" + list + "' -map 0 -c copy -movflags "
                        "+empty_moov+default_base_moof+skip_trailer -frag_duration 250000 '" +
                        kTake.string() + "'")
                           .c_str()) == 0;
}

// The take after the writer's reservation, synced: the working movie as a finished recording
// leaves it.
void layOut() {
    const int in = ::open(kTake.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(kWorking.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::vector<uint8_t> header = FragmentedMovie::reservationHeader();
    const std::vector<uint8_t> tail = FragmentedMovie::reservationTail({0, 0, 0});
    ::pwrite(out, header.data(), header.size(), 0);
    ::pwrite(out, tail.data(), tail.size(), off_t(FragmentedMovie::kReservedBytes - tail.size()));
    loff_t from = 0, to = loff_t(FragmentedMovie::kReservedBytes);
    for (size_t left = fs::file_size(kTake); left > 0;) {
        const ssize_t n = ::copy_file_range(in, &from, out, &to, left, 0);
        if (n <= 0) break;
        left -= size_t(n);
    }
    ::fsync(out);
    ::close(in);
    ::close(out);
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_OurIndexInPlace(benchmark::State& state) {
    for (auto _ : state) {
        layOut();
        const auto t0 = std::chrono::steady_clock::now();
        FragmentedMovie::makeIndexed(kWorking.string());
        state.SetIterationTime(seconds(t0));
    }
    state.counters["MB"] = double(fs::file_size(kWorking)) / 1e6;
}

void BM_FFmpegCopyFaststart(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(("ffmpeg -v error -y -i '" + kTake.string() + "' -map 0 -c copy -movflags +faststart '" +
                                    kReference.string() + "'")
                                       .c_str());
        state.SetIterationTime(seconds(t0));
        if (rc != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
}

BENCHMARK(BM_OurIndexInPlace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_FFmpegCopyFaststart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') {
        kFolder = fs::absolute(argv[1]) / "recording-index";
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    kTake = kFolder / "take-1080p30-600s-quarter.mp4";
    kWorking = kFolder / "working.mp4";
    kReference = kFolder / "ffmpeg-faststart.mp4";
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0 || !makeTake()) {
        std::fprintf(stderr, "needs the ffmpeg tool\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.medianMs["BM_OurIndexInPlace"], ffmpeg = reporter.medianMs["BM_FFmpegCopyFaststart"];
    if (ours > 0 && ffmpeg > 0)
        std::printf("index in front of a 10-minute 1080p30 take: ours %.1f ms, ffmpeg -c copy +faststart %.0f ms, ratio %.4fx\n",
                    ours, ffmpeg, ours / ffmpeg);
    fs::remove(kWorking);
    fs::remove(kReference);
    return 0;
}
