// The video editor preview's decoding, side by side with the ffmpeg tool:
//   AppPreviewPlayer [<1080p60 movie> <10-minute recording>]
// - playback at rate 4: every frame decoded, the one in four that a 60 Hz screen shows converted
//   to BGRA at 1920 × 1080, as the player's decode thread does; frames per second against
//   `ffmpeg -benchmark -i movie -f null -` (decoding alone);
// - exact seeks (to the frame covering a time, converted): mean and worst of 30 over the movie;
// - the 25 strip thumbnails of the 10-minute recording, one after another, against 25 runs of
//   `ffmpeg -ss t -i movie -frames:v 1` writing a 200-pixel PNG.
// Without arguments both movies are made first (1080p60 10 s; 10 minutes of 1080p30, a key frame
// every second as recordings have).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "CaptureCore/Recording/VideoEditModel.h"
#include "Platform/FFmpeg/PreviewDecoder.h"
#include "Platform/FFmpeg/VideoSource.h"
#include "Support/CommandOutput.h"

using namespace capture;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int run(const std::string& command) { return std::system(command.c_str()); }

// Frames per second of ffmpeg's own decoding, from its -benchmark line and frame count.
double ffmpegDecodeRate(const std::string& movie, int frames) {
    const std::string text = capture::test::commandOutput("ffmpeg -nostdin -benchmark -i '" + movie +
                                                          "' -an -f null - 2>&1 | grep -o 'rtime=[0-9.]*'");
    const double seconds = text.size() > 6 ? std::atof(text.c_str() + 6) : 0;
    return seconds > 0 ? frames / seconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
    char home[] = "/tmp/brisklet-preview-XXXXXX";
    const std::string dir = ::mkdtemp(home);
    ::setenv("BRISKLET_CAPTURE_HOME", dir.c_str(), 1);
    std::string fast = dir + "/1080p60.mp4", long_ = dir + "/ten-minutes.mp4";
    if (argc == 3) {
        fast = std::filesystem::absolute(argv[1]).string();
        long_ = std::filesystem::absolute(argv[2]).string();
    } else {
        std::fprintf(stderr, "making the movies…\n");
        run("ffmpeg -v error -y -nostdin -f lavfi -i testsrc2=s=1920x1080:r=60:d=10 -c:v libx264 -preset veryfast "
            "-g 60 -pix_fmt yuv420p '" + fast + "'");
        run("ffmpeg -v error -y -nostdin -f lavfi -i testsrc2=s=1920x1080:r=30:d=600 -c:v libx264 -preset ultrafast "
            "-g 30 -pix_fmt yuv420p '" + long_ + "'");
    }

    const platform::VideoSource source = platform::VideoSource::load(fast, false);
    // Playback at rate 4 on a 60 Hz screen: decode all, convert one in four.
    {
        platform::PreviewVideoDecoder decoder(source.path, source.videoStream, source.rotation);
        const auto t0 = Clock::now();
        int decoded = 0;
        double lastShown = -1;
        const double interval = 4.0 / 60;  // source seconds between shown frames
        while (decoder.next()) {
            ++decoded;
            if (decoder.frameTime() >= lastShown + interval - 1e-9) {
                decoder.convert({1920, 1080});
                lastShown = decoder.frameTime();
            }
        }
        const double ours = decoded / since(t0);
        const double theirs = ffmpegDecodeRate(fast, decoded);
        std::printf("rate 4 of 1080p60: ours %.0f frames/s (%d frames), ffmpeg decoding alone %.0f frames/s; %.2fx; "
                    "target 240 frames/s %s\n",
                    ours, decoded, theirs, theirs > 0 ? ours / theirs : 0.0, ours >= 240 ? "met" : "NOT met");
    }
    // Exact seeks.
    {
        platform::PreviewVideoDecoder decoder(source.path, source.videoStream, source.rotation);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> at(0, source.duration - 0.05);
        double total = 0, worst = 0;
        const int count = 30;
        for (int i = 0; i < count; ++i) {
            const double t = at(random);
            const auto t0 = Clock::now();
            decoder.seekExact(t);
            decoder.convert({1920, 1080});
            const double s = since(t0);
            total += s;
            worst = std::max(worst, s);
        }
        // The same times through the ffmpeg tool's exact seek (decoding from the key frame before
        // the time, the first frame at or after it), its own timing without the program's start.
        std::mt19937 again(7);
        double theirs = 0, theirWorst = 0;
        for (int i = 0; i < count; ++i) {
            const double t = at(again);
            const std::string text = capture::test::commandOutput(
                "ffmpeg -nostdin -benchmark -ss " + std::to_string(t) + " -i '" + fast +
                "' -an -frames:v 1 -f null - 2>&1 | grep -o 'rtime=[0-9.]*'");
            const double s = text.size() > 6 ? std::atof(text.c_str() + 6) : 0;
            theirs += s;
            theirWorst = std::max(theirWorst, s);
        }
        std::printf("exact seek in 1080p60 (key frame every second): mean %.1f ms, worst %.1f ms; ffmpeg -ss mean %.1f "
                    "ms, worst %.1f ms; %.2fx mean, %.2fx worst; target 80 ms %s\n",
                    total / count * 1000, worst * 1000, theirs / count * 1000, theirWorst * 1000,
                    theirs > 0 ? total / theirs : 0.0, theirWorst > 0 ? worst / theirWorst : 0.0,
                    worst <= 0.080 ? "met" : "NOT met");
        // Frame steps forward (the right arrow), each shown.
        double steps = 0, stepWorst = 0;
        double t = 3.0;
        for (int i = 0; i < count; ++i) {
            t += 1.0 / 30;
            const auto t0 = Clock::now();
            decoder.seekExact(t);
            decoder.convert({1920, 1080});
            const double s = since(t0);
            steps += s;
            stepWorst = std::max(stepWorst, s);
        }
        std::printf("frame steps forward: mean %.1f ms, worst %.1f ms\n", steps / count * 1000, stepWorst * 1000);
    }
    // The strip of a 10-minute recording.
    {
        const platform::VideoSource recording = platform::VideoSource::load(long_, false);
        const std::vector<double> times = FrameStrip::times(recording.duration);
        auto t0 = Clock::now();
        platform::PreviewVideoDecoder decoder(recording.path, recording.videoStream, recording.rotation);
        int made = 0;
        for (double t : times)
            if (decoder.seekNear(t, 0.25) && !decoder.convert({200, 120}).isNull()) ++made;
        const double ours = since(t0);
        t0 = Clock::now();
        for (size_t i = 0; i < times.size(); ++i)
            run("ffmpeg -v error -y -nostdin -ss " + std::to_string(times[i]) + " -i '" + long_ +
                "' -frames:v 1 -vf scale=200:-2 '" + dir + "/thumb" + std::to_string(i) + ".png'");
        const double theirs = since(t0);
        std::printf("%zu strip thumbnails of %.0f s: ours %.2f s (%d made), ffmpeg %.2f s; %.2fx; target 1.5 s %s\n",
                    times.size(), recording.duration, ours, made, theirs, ours / theirs, ours <= 1.5 ? "met" : "NOT met");
    }
    if (!std::getenv("BRISKLET_BENCH_KEEP")) std::filesystem::remove_all(dir);
    return 0;
}
