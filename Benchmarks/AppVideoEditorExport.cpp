// An export through the editor window's model, as the window makes it, side by side with the
// ffmpeg tool re-encoding the same movie, in the same run:
//   AppVideoEditorExport [runs [1080p|4K]]
// It makes two clips with a 440 Hz tone (ffmpeg's testsrc2, x264 veryfast): 20 s of 1080p30 and
// 10 s of 3840 × 2160 at 30. For each clip and run, in an order that turns from run to run, three
// processes: the tool (`ffmpeg -i in.mp4 -c:v libx264 -preset veryfast -b:v <the editor's bit rate>
// -c:a aac`), and ours with the treatment off and on (a 1.5× zoom crop, the backdrop and a
// caption over the whole movie). Ours is a VideoEditorModel with the production services (the
// task pool, Qt timers, the exporter; a null sound output, the machine has no sound device)
// on the offscreen platform: opened, its preview and thumbnail strip done, then "새 파일로
// 내보내기" until the file is kept, then closed.
//
// The treated movie is not the one the tool re-encodes: x264's work depends on the picture. So the
// tool also re-encodes our treated export, the same way, and its time stands beside ours as a
// second ratio: what the treatment's pipeline itself adds.
//
// Printed for each: the wall time of the export (ours from the click to the file kept; the tool's
// whole process), the process's peak resident memory (wait4's ru_maxrss for both), and for ours
// the resident memory the open clip added to the bare process, right after the export, and what
// is still resident 1, 2, 5 and 10 s after the window's model went, against the bare process (and
// of that, at 10 s, the anonymous memory: the rest is library code and fonts paged in from files).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BriskletCapture/Video/VideoEditorModel.h"
#include "CaptureCore/Shared/ProcessMemory.h"
#include "Platform/Qt/QtCaptionTypesetter.h"
#include "Platform/Qt/QtMainExecutor.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Of the resident memory, the anonymous part (the heap, the arenas, mapped pictures) in MB: the
// rest is pages of mapped files (library code, fonts), which the kernel takes back when it needs
// them and which stay whatever the process frees.
double anonymousMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::atof(line.c_str() + 8) / 1024.0;
    return 0;
}

// Runs the Qt loop until `done` or `seconds` have passed; false on time-out.
template <class F>
bool runUntil(F done, double seconds) {
    const auto t0 = Clock::now();
    while (!done()) {
        if (since(t0) > seconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One export in this process: prints "RESULT base open seconds after" (MB, MB, s, MB).
int exportOnce(int argc, char** argv, const std::string& movie, bool treated, const std::string& videos) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
    VideoTreatment::setCaptionTypesetter(std::make_shared<platform::QtCaptionTypesetter>());
    runUntil([] { return false; }, 0.5);
    const double base = residentMB();
    const double baseAnonymous = anonymousMB();

    VideoEditorModel::Services services = VideoEditorModel::Services::production();
    services.makeAudioSink = [] { return std::make_unique<NullAudioSink>(); };
    services.recordingsFolder = [videos] { return Url::fileURL(videos); };
    auto model = std::make_unique<VideoEditorModel>(Url::fileURL(movie), services);
    model->load();
    if (!runUntil([&] { return model->source() || model->loadFailed(); }, 30) || !model->source()) {
        std::fprintf(stderr, "the movie did not open: %s\n", model->message().c_str());
        return 1;
    }
    // The preview's first frame and the whole strip, as a user sees the window settle.
    runUntil(
        [&] {
            const auto& strip = model->thumbnails();
            return !model->previewFrame().isNull() &&
                   std::none_of(strip.begin(), strip.end(), [](const QImage& i) { return i.isNull(); });
        },
        20);
    runUntil([] { return false; }, 1.0);
    const double open = residentMB();

    if (treated)
        model->edit(true, false, [](VideoEditorState& s) {
            s.treatment.zoom = 1.5;
            s.treatment.backdrop = true;
            s.treatment.caption = "Brisklet export";
            s.treatment.start = 0;
            s.treatment.end = s.map.sourceDuration;
        });
    bool kept = false;
    const auto t0 = Clock::now();
    model->exportMovie([&](const MediaItem&) { kept = true; });
    runUntil([&] { return !model->isExporting(); }, 600);
    const double seconds = since(t0);
    if (!kept) {
        std::fprintf(stderr, "the export failed: %s\n", model->message().c_str());
        return 1;
    }

    const double exported = residentMB();

    model->teardown();
    model.reset();
    // What is resident 1, 2, 5 and 10 s after the window's model went.
    const auto closed = Clock::now();
    double after[4] = {};
    const double marks[4] = {1, 2, 5, 10};
    for (int i = 0; i < 4; ++i) {
        runUntil([] { return false; }, marks[i] - since(closed));
        after[i] = residentMB();
    }
    std::printf("RESULT %.1f %.1f %.3f %.1f %.1f %.1f %.1f %.1f %.1f\n", base, open, seconds, exported, after[0],
                after[1], after[2], after[3], anonymousMB() - baseAnonymous);
    std::fflush(stdout);
    return 0;
}

struct Outcome {
    bool ok = false;
    double seconds = 0, peakMB = 0;
    std::string output;
    std::string ending;  // how the process ended, when it failed
};

// Runs `argv` to its end: wall time, peak resident memory, what it printed.
Outcome spawn(const std::vector<std::string>& args) {
    Outcome o;
    const std::string outFile = fs::temp_directory_path() / ("brisklet-editor-export-" + std::to_string(::getpid()) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> cargv;
    for (const auto& a : args) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = -1;
    const auto t0 = Clock::now();
    if (posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) return o;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    o.seconds = since(t0);
    o.peakMB = double(usage.ru_maxrss) / 1024.0;
    o.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFSIGNALED(status)) o.ending = "signal " + std::to_string(WTERMSIG(status));
    else if (!o.ok) o.ending = "status " + std::to_string(WEXITSTATUS(status));
    std::ifstream in(outFile);
    o.output.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(outFile);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    ProcessMemory::limitRetention();
    if (argc >= 5 && std::string(argv[1]) == "--export")
        return exportOnce(argc, argv, argv[2], std::string(argv[3]) == "1", argv[4]);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    char home[] = "/tmp/brisklet-editor-export-XXXXXX";
    const std::string dir = ::mkdtemp(home);
    ::setenv("BRISKLET_CAPTURE_HOME", dir.c_str(), 1);
    struct Clip {
        const char* name;
        const char* size;
        int seconds;
    } clips[] = {{"1080p", "1920x1080", 20}, {"4K", "3840x2160", 10}};
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string only = argc > 2 ? argv[2] : "";  // "1080p" or "4K": that clip alone
    for (const Clip& clip : clips) {
        if (!only.empty() && only != clip.name) continue;
        const std::string movie = dir + "/" + clip.name + ".mp4";
        std::fprintf(stderr, "making %s...\n", movie.c_str());
        const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=s=" + std::string(clip.size) + ":r=30:d=" +
                                 std::to_string(clip.seconds) + " -f lavfi -i sine=f=440:d=" + std::to_string(clip.seconds) +
                                 " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac '" + movie + "'";
        if (std::system(make.c_str()) != 0) return 1;
        const platform::VideoSource source = platform::VideoSource::load(movie, false);
        const int64_t bitrate = VideoExporter::encoderSettings(source, VideoExportSettings{}).averageBitrate;
        const std::vector<std::string> tool{"ffmpeg", "-v", "error", "-y", "-i", movie, "-c:v", "libx264",
                                            "-preset", "veryfast", "-b:v", std::to_string(bitrate), "-c:a", "aac",
                                            dir + "/tool.mp4"};
        for (int run = 0; run < runs; ++run) {
            // Who goes first turns from run to run: a loaded machine favours no one.
            std::vector<int> order{0, 1, 2};
            std::rotate(order.begin(), order.begin() + run % 3, order.end());
            Outcome outcomes[3], treatedByTool;
            for (int which : order) {
                if (which == 0)
                    outcomes[0] = spawn(tool);
                else
                    outcomes[which] = spawn({self, "--export", movie, which == 2 ? "1" : "0", dir + "/videos"});
                if (!outcomes[which].ok) std::fprintf(stderr, "run %d, %d failed: %s\n", run + 1, which, outcomes[which].output.c_str());
                if (which == 2 && outcomes[2].ok) {
                    // Our treated movie, re-encoded by the tool as it re-encodes the source.
                    for (const auto& entry : fs::directory_iterator(dir + "/videos"))
                        if (entry.path().extension() == ".mp4") {
                            std::vector<std::string> again = tool;
                            again[5] = entry.path().string();
                            treatedByTool = spawn(again);
                        }
                    fs::remove_all(dir + "/videos");
                }
            }
            const Outcome& t = outcomes[0];
            for (int which : {1, 2}) {
                const Outcome& o = outcomes[which];
                double base = 0, open = 0, seconds = 0, exported = 0, after[4] = {}, anonymous = 0;
                const size_t at = o.output.find("RESULT ");
                if (at == std::string::npos ||
                    std::sscanf(o.output.c_str() + at, "RESULT %lf %lf %lf %lf %lf %lf %lf %lf %lf", &base, &open,
                                &seconds, &exported, &after[0], &after[1], &after[2], &after[3], &anonymous) != 9) {
                    // A round that ends without a result says so, and how the process ended.
                    std::printf("%s run %d, treatment %s: no result (%s)\n", clip.name, run + 1, which == 2 ? "on " : "off",
                                o.ending.empty() ? "no RESULT line" : o.ending.c_str());
                    continue;
                }
                std::string treatedPicture;
                if (which == 2 && treatedByTool.ok) {
                    char text[96];
                    std::snprintf(text, sizeof text, "; the tool on the treated picture %.2f s, ratio %.2fx",
                                  treatedByTool.seconds, seconds / treatedByTool.seconds);
                    treatedPicture = text;
                }
                std::printf("%s run %d, treatment %s: export %.2f s, tool %.2f s, ratio %.2fx%s; peak %.0f MB, tool %.0f MB, "
                            "ratio %.2fx; open +%.0f MB (bare %.0f MB); after the export %+.0f MB; after closing "
                            "1 s %+.0f, 2 s %+.0f, 5 s %+.0f, 10 s %+.0f MB (anonymous %+.0f MB)\n",
                            clip.name, run + 1, which == 2 ? "on " : "off", seconds, t.seconds, seconds / t.seconds,
                            treatedPicture.c_str(),
                            o.peakMB, t.peakMB, o.peakMB / t.peakMB, open - base, base, exported - base,
                            after[0] - base, after[1] - base, after[2] - base, after[3] - base, anonymous);
                std::fflush(stdout);
            }
            fs::remove_all(dir + "/videos");
        }
    }
    fs::remove_all(dir);
    return 0;
}
