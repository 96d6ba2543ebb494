// The recording writer and the mixdown side by side with the ffmpeg tool, as whole runs:
//   AppRecordingWriter writer <width> <height> <fps> <seconds> [preset|-] [still] [same]
//     feeds synthetic frames (moving bars over gradients, a block of glyphs changing every frame)
//     at the frame rate, as a stream would, and reports dropped frames, the writer's processor
//     time (less what making the frames cost) and its share of the processors it may run on (the
//     headroom), the picture's bit rate (its packets, read back by ffprobe) and the file's against
//     the encoding rules' rate, then ffmpeg's processor time encoding the same frames with
//     -c:v libx264 -preset <preset> and the writer's rate control (-b:v, -maxrate, -bufsize and
//     -rc_init_occupancy of the encoder settings, -g of a key frame a second), -pix_fmt yuv420p
//     -colorspace bt709. The preset is the writer's own choice for the rate unless given ("-" for
//     that choice). With "still" the screen stands still after its first frame: the writer gets
//     the stream's still ticks (no picture, its last one written again) and the tool the first
//     frame over and over, as a grab of a still screen hands it. With "same" the tool also gets
//     the writer's x264 threads and look-ahead (otherwise x264 chooses its own, as the tool does).
//   AppRecordingWriter memory <width> <height> <fps> <seconds> <speed>
//     a long recording fed <speed> times faster than real time (host times still one frame
//     apart), with one system audio track; reports the resident memory after the first movie
//     minute and at the last frame, and the growth between them.
//   AppRecordingWriter mixdown <seconds>
//     mixes a two-tone movie of that length and times it against ffmpeg's amix with -c:v copy.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BriskletCapture/Recording/AudioMixdown.h"
#include "BriskletCapture/Recording/RecordingWriter.h"
#include "CaptureCore/Recording/EncoderSettings.h"
#include "CaptureCore/Shared/FileSystem.h"

using namespace capture;
using Steady = std::chrono::steady_clock;

namespace {

// A scratch folder that is also the application's home for the run, removed at the end.
struct Scratch {
    std::string path;
    Scratch() {
        char name[] = "/tmp/brisklet-bench-XXXXXX";
        path = ::mkdtemp(name);
        ::setenv("BRISKLET_CAPTURE_HOME", path.c_str(), 1);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The moving frames, without one buffer a frame: a background canvas larger than a frame by one
// period of the bars' movement each way, seen at that frame's offset (bars moving 16 pixels a frame
// across and 8 down, the gradients with them), and a block of text-like glyphs in the middle that
// shows another part of a glyph sheet every frame, as a busy terminal or a page being flipped
// would. The translation alone is no test of the rate control: x264 predicts it so well that at
// its finest quantiser it still spends only two thirds of the rules' rate, so the block is what
// makes the frames cost more than the rate, as busy screens do. Frames are made in pooled buffers
// the way the screen stream hands them over; at 3840 × 2160 the canvas and sheet take 55 MB, and
// the pool keeps up to three idle frames (100 MB), as the screen stream's pool does, counted in
// the peak the writer mode reports.
class Frames {
public:
    static constexpr int kAcross = 320, kDown = 280;  // the bars' periods
    static constexpr int kSheetSpare = 1024;          // the sheet's room to move the block within
    Frames(int w, int h) : w_(w), h_(h), textX_(w / 3), textY_(h * 3 / 8), textW_(w / 3), textH_(h / 4) {
        ImageBuffer b(w + kAcross, h + kDown);
        for (int y = 0; y < b.height(); ++y) {
            uint8_t* row = b.row(y);
            for (int x = 0; x < b.width(); ++x) {
                const bool bar = (x / 64) % 5 == 0 || (y / 40) % 7 == 0;
                row[x * 4 + 0] = bar ? 250 : uint8_t(x * 255 / b.width());
                row[x * 4 + 1] = bar ? 250 : uint8_t(y * 255 / b.height());
                row[x * 4 + 2] = bar ? 30 : uint8_t((x + y) & 255);
                row[x * 4 + 3] = 255;
            }
        }
        canvas_ = Image(std::move(b));
        // Dark glyphs of 8 × 14 cells on a light page: strokes of a random 5 × 9 pattern, a space
        // now and then, lines 16 pixels apart.
        ImageBuffer t(textW_ + kSheetSpare, textH_ + kSheetSpare);
        uint32_t seed = 12345;
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        t.fill(PixelBGRA{236, 240, 244, 255});
        for (int cy = 0; cy + 16 <= t.height(); cy += 16)
            for (int cx = 0; cx + 8 <= t.width(); cx += 8) {
                if (next() % 7 == 0) continue;
                const uint32_t strokes = next();
                for (int gy = 0; gy < 9; ++gy)
                    for (int gx = 0; gx < 5; ++gx)
                        if ((strokes >> ((gy * 5 + gx) % 32)) & 1 && (gy + gx + int(strokes >> 28)) % 3 != 0)
                            t.setPixel(cx + 1 + gx, cy + 3 + gy, PixelBGRA{40, 32, 28, 255});
            }
        sheet_ = Image(std::move(t));
    }
    // Frame i in `into` (tightly packed rows of the frame's size).
    void draw(int i, uint8_t* into) const {
        const Image back = canvas_.cropped(Rect((i * 16) % kAcross, (i * 8) % kDown, w_, h_));
        const uint32_t jump = uint32_t(i + 1) * 2654435761u;  // the block's part of the sheet, frame by frame
        const int sx = int((jump >> 8) % kSheetSpare), sy = int((jump >> 20) % kSheetSpare);
        const size_t rowBytes = size_t(w_) * 4;
        for (int y = 0; y < h_; ++y) {
            uint8_t* row = into + size_t(y) * rowBytes;
            std::memcpy(row, back.row(y), rowBytes);
            if (y >= textY_ && y < textY_ + textH_)
                std::memcpy(row + size_t(textX_) * 4, sheet_.row(sy + y - textY_) + size_t(sx) * 4, size_t(textW_) * 4);
        }
    }
    // Frame i as the writer takes it, in a buffer of the pool.
    Image operator[](int i) const {
        ImageBuffer b = pool_->take(w_, h_);
        draw(i, b.data());
        return pool_->image(std::move(b));
    }
    // The frame's rows, one after another, as the tool reads raw video.
    void write(int i, FILE* pipe) const {
        scratch_.resize(size_t(w_) * size_t(h_) * 4);
        draw(i, scratch_.data());
        std::fwrite(scratch_.data(), 1, scratch_.size(), pipe);
    }

private:
    int w_, h_, textX_, textY_, textW_, textH_;
    Image canvas_, sheet_;
    std::shared_ptr<ImageBufferPool> pool_ = std::make_shared<ImageBufferPool>(3);
    mutable std::vector<uint8_t> scratch_;
};

// The calling thread's processor seconds: what making the frames costs, which is the benchmark's
// and not the writer's.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs a command with `feed` writing to its standard input; returns its processor seconds.
double childCpu(const std::string& command, const std::function<void(FILE*)>& feed) {
    FILE* pipe = ::popen(command.c_str(), "w");
    if (!pipe) return -1;
    feed(pipe);
    ::pclose(pipe);
    return cpuSeconds(RUSAGE_CHILDREN);
}

app::RecordingWriter::Configuration configuration(const std::string& path, int w, int h, int fps) {
    app::RecordingWriter::Configuration c;
    c.url = Url::fileURL(path);
    c.width = w;
    c.height = h;
    c.fps = fps;
    c.codec = RecordingCodec::h264(H264Profile::high);
    return c;
}

// The processors this process may run on (taskset's choice).
int allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
}

// The bytes of a movie's picture: its video packets, as ffprobe reads them back.
double pictureBytes(const std::string& movie) {
    FILE* p = ::popen(
        ("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 '" + movie + "'").c_str(),
        "r");
    if (!p) return -1;
    double total = 0, size = 0;
    while (std::fscanf(p, "%lf", &size) == 1) total += size;
    ::pclose(p);
    return total;
}

int writerRun(int w, int h, int fps, double seconds, std::string preset, bool still, bool same) {
    Scratch dir;
    const Frames pictures(w, h);
    const int total = int(seconds * fps);
    if (preset.empty() || preset == "-") preset = realTimePreset(w, h, fps);
    app::RecordingWriter::Configuration c = configuration(dir.file("bench.mp4"), w, h, fps);
    c.preset = preset;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const auto wallBefore = Steady::now();
    int dropped = 0;
    int64_t rate = 0;
    EncoderSettings settings;
    double making = 0;  // the frames' own cost
    {
        app::RecordingWriter writer(c);
        settings = writer.encoderSettings();
        rate = settings.averageBitrate;
        const auto start = Steady::now();
        const MediaTime base = MediaTime::now();
        for (int i = 0; i < total; ++i) {
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(int64_t(i) * 1'000'000'000 / fps));
            const MediaTime at = base + MediaTime::nanoseconds(int64_t(i) * 1'000'000'000 / fps);
            const double before = threadCpuSeconds();
            Image frame = still && i > 0 ? Image() : pictures[i];
            making += threadCpuSeconds() - before;
            writer.enqueueVideo(std::move(frame), at);
        }
        const auto result = writer.finish(base + MediaTime::seconds(seconds)).get();
        writer.queue().sync([&] { dropped = writer.droppedFrames(); });
        (void)result;
    }
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore - making;
    const double wall = std::chrono::duration<double>(Steady::now() - wallBefore).count();
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const double peakMB = double(self.ru_maxrss) / 1024;  // before the tool runs: ours alone
    // The file holds the index (in a reservation of 2 MB once the take passes 64 MB) beside the
    // picture: the rules' rate is the picture's, so both are given.
    const double fileBitrate = double(std::filesystem::file_size(dir.file("bench.mp4"))) * 8 / seconds;
    const double bitrate = pictureBytes(dir.file("bench.mp4")) * 8 / seconds;

    std::string command =
        "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s " + std::to_string(w) + "x" + std::to_string(h) +
        " -r " + std::to_string(fps) + " -i - -c:v libx264 -preset " + preset + " -b:v " +
        std::to_string(rate) + " -maxrate " + std::to_string(settings.maxBitrate()) + " -bufsize " +
        std::to_string(settings.bufferSize()) + " -rc_init_occupancy " +
        std::to_string(settings.initialBufferFill()) + " -g " + std::to_string(settings.keyFrameInterval);
    if (same) {
        // The writer's own bounds: its frame threads and look-ahead, frame decisions on the caller's thread.
        const RealTimeFrames bounds = realTimeFrames(preset);
        int threads = settings.encoderThreads(int(std::thread::hardware_concurrency()));
        if (bounds.mostThreads > 0) threads = std::min(threads, bounds.mostThreads);
        command += " -threads " + std::to_string(threads) + " -x264-params sync-lookahead=0";
        if (bounds.lookahead >= 0) command += ":rc-lookahead=" + std::to_string(bounds.lookahead);
    }
    command += " -pix_fmt yuv420p -colorspace bt709 '" + dir.file("ffmpeg.mp4") + "'";
    const auto ffmpegBefore = Steady::now();
    const double ffmpegCpu = childCpu(command, [&](FILE* pipe) {
        for (int i = 0; i < total; ++i) pictures.write(still ? 0 : i, pipe);
    });
    // The tool reads as fast as it can: its own speed says whether it would have kept real time.
    const double ffmpegWall = std::chrono::duration<double>(Steady::now() - ffmpegBefore).count();
    const double ffmpegBitrate = pictureBytes(dir.file("ffmpeg.mp4")) * 8 / seconds;
    // With frames dropped the writer encoded fewer than the tool: the processor time of a frame
    // each encoded is the fairer comparison then.
    const double perFrame = dropped < total ? (cpu / (total - dropped)) / (ffmpegCpu / total) : 0;
    const int processors = allowedProcessors();
    std::printf(
        "writer %dx%d@%d %.0fs %s%s%s on %d processors: dropped %d, wall %.2fs, cpu %.2fs (frames made in "
        "%.2fs more; %.0f%% of the processors), "
        "peak resident %.0f MB; ffmpeg cpu %.2fs at %.0f fps; "
        "ratio %.2f (per encoded frame %.2f); picture's bitrate %.0f vs %lld (%.1f%%; ffmpeg's %.1f%%), "
        "file's %.1f%%\n",
        w, h, fps, seconds, preset.c_str(), still ? " still" : "", same ? " same" : "", processors, dropped,
        wall, cpu, making, 100 * cpu / (seconds * processors), peakMB, ffmpegCpu, total / ffmpegWall,
        cpu / ffmpegCpu, perFrame, bitrate, (long long)rate, 100 * (bitrate - double(rate)) / double(rate),
        100 * (ffmpegBitrate - double(rate)) / double(rate),
        100 * (fileBitrate - double(rate)) / double(rate));
    return 0;
}

// Resident memory in MB, from the kernel's own count.
double residentMB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long pages = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return n == 2 ? double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6 : -1;
}

int memoryRun(int w, int h, int fps, double seconds, double speed) {
    Scratch dir;
    const Frames pictures(w, h);
    const int total = int(seconds * fps);
    app::RecordingWriter::Configuration c = configuration(dir.file("long.mp4"), w, h, fps);
    c.systemAudio = true;
    double afterMinute = -1, beforeFinish = -1;
    int dropped = 0, droppedAudio = 0;
    const auto wallBefore = Steady::now();
    {
        app::RecordingWriter writer(c);
        const auto start = Steady::now();
        const MediaTime base = MediaTime::now();
        constexpr int kChunk = 480;  // 10 ms of 48 kHz stereo
        AudioSample tone;
        tone.sampleRate = 48000;
        tone.channels = 2;
        tone.interleaved.resize(size_t(kChunk) * 2);
        for (int i = 0; i < kChunk; ++i)
            tone.interleaved[size_t(i) * 2] = tone.interleaved[size_t(i) * 2 + 1] = float(0.2 * std::sin(i * 2 * M_PI / 48));
        int64_t audioSent = 0;  // samples
        for (int i = 0; i < total; ++i) {
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(int64_t(double(i) * 1e9 / fps / speed)));
            const int64_t ns = int64_t(i) * 1'000'000'000 / fps;
            writer.enqueueVideo(pictures[i], base + MediaTime::nanoseconds(ns));
            while (audioSent * 1'000'000'000 / 48000 < ns) {
                AudioSample b = tone;
                b.time = base + MediaTime::nanoseconds(audioSent * 1'000'000'000 / 48000);
                writer.enqueueSystemAudio(std::move(b));
                audioSent += kChunk;
            }
            if (afterMinute < 0 && ns >= 60'000'000'000) {
                writer.queue().sync([] {});
                afterMinute = residentMB();
            }
        }
        writer.queue().sync([] {});
        beforeFinish = residentMB();
        writer.finish(base + MediaTime::seconds(seconds)).get();
        writer.queue().sync([&] {
            dropped = writer.droppedFrames();
            droppedAudio = writer.droppedAudio();
        });
        const double atEnd = residentMB();
        const double wall = std::chrono::duration<double>(Steady::now() - wallBefore).count();
        std::printf("memory %dx%d@%d %.0fs at %.1fx: resident %.1f MB after the first minute, %.1f MB at the last frame "
                    "(growth %.1f MB), %.1f MB once finished; dropped %d frames, %d audio buffers; wall %.1fs\n",
                    w, h, fps, seconds, speed, afterMinute, beforeFinish, beforeFinish - afterMinute, atEnd, dropped, droppedAudio, wall);
    }
    return 0;
}

int mixdownRun(double seconds) {
    Scratch dir;
    const std::string movie = dir.file("two.mp4");
    const std::string d = std::to_string(seconds);
    if (std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=" + d + " -f lavfi -i sine=f=440:r=48000:d=" + d +
                     " -f lavfi -i sine=f=1000:r=48000:d=" + d +
                     " -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac -b:a 128k '" + movie + "'")
                        .c_str()) != 0)
        return 1;
    auto t0 = Steady::now();
    const auto mixed = app::AudioMixdown::mixIfNeeded(Url::fileURL(movie), RecordingFileFormat::mp4);
    const double ours = std::chrono::duration<double>(Steady::now() - t0).count();
    t0 = Steady::now();
    std::system(("ffmpeg -v error -y -i '" + movie + "' -filter_complex '[0:a:0][0:a:1]amix=inputs=2[a]' -map 0:v -map '[a]' " +
                 "-c:v copy -c:a aac -b:a 192k '" + dir.file("ffmpeg.mp4") + "'")
                    .c_str());
    const double theirs = std::chrono::duration<double>(Steady::now() - t0).count();
    std::printf("mixdown %.0fs: ours %.2fs, ffmpeg amix %.2fs, ratio %.2f%s\n", seconds, ours, theirs, ours / theirs,
                mixed ? "" : " (nothing mixed!)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "writer" && argc >= 6 && argc <= 9) {
        bool still = false, same = false, known = true;
        for (int i = 7; i < argc; ++i) {
            const std::string word = argv[i];
            still = still || word == "still";
            same = same || word == "same";
            known = known && (word == "still" || word == "same");
        }
        if (known)
            return writerRun(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]),
                             argc >= 7 ? argv[6] : "", still, same);
    }
    if (mode == "memory" && argc == 7)
        return memoryRun(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]), std::atof(argv[6]));
    if (mode == "mixdown" && argc == 3) return mixdownRun(std::atof(argv[2]));
    std::fprintf(stderr,
                 "usage: AppRecordingWriter writer <w> <h> <fps> <seconds> [preset|-] [still] [same] | "
                 "memory <w> <h> <fps> <seconds> <speed> | "
                 "mixdown <seconds>\n");
    return 2;
}
