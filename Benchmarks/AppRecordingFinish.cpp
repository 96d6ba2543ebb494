// From stop to the movie announced, as a whole run:
//   AppRecordingFinish <width> <height> <seconds>
// feeds a recording writer frames at 30 a second and both audio tracks in real time, as a stream
// and a microphone would, then times the finish (writer closed, the two tracks mixed into one,
// the tracks kept apart, the movie kept, the mouse path written) until the bus announces the
// movie. The reference is the ffmpeg tool mixing the same two tracks into the same video
// (-filter_complex amix, -c:v copy, AAC 192 kbit/s), the step the finish cannot skip.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BriskletCapture/Recording/RecordingFinisher.h"
#include "BriskletCapture/Recording/RecordingWriter.h"
#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Concurrency.h"

using namespace capture;
using Steady = std::chrono::steady_clock;

namespace {

// Eight pictures with a bright block in a different place on each, so every frame changes.
std::vector<Image> pictures(int w, int h) {
    std::vector<Image> out;
    for (int f = 0; f < 8; ++f) {
        ImageBuffer b(w, h);
        b.fill(PixelBGRA{uint8_t(40 + f * 10), 60, uint8_t(200 - f * 10), 255});
        const int side = h / 4, left = (w - side) * f / 7, top = (h - side) * (7 - f) / 7;
        for (int y = top; y < top + side; ++y) {
            uint8_t* row = b.row(y);
            for (int x = left; x < left + side; ++x) {
                row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 240;
                row[x * 4 + 3] = 255;
            }
        }
        out.emplace_back(std::move(b));
    }
    return out;
}

AudioSample tone(MediaTime at, int frames, double frequency, int64_t first) {
    AudioSample a;
    a.time = at;
    a.interleaved.resize(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        a.interleaved[size_t(i) * 2] = a.interleaved[size_t(i) * 2 + 1] =
            float(0.3 * std::sin(2 * M_PI * frequency * double(first + i) / 48000));
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: AppRecordingFinish <width> <height> <seconds>\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    char home[] = "/tmp/brisklet-finish-XXXXXX";
    ::setenv("BRISKLET_CAPTURE_HOME", ::mkdtemp(home), 1);
    auto main = std::make_shared<ManualExecutor>();
    MainActor::setExecutor(main);

    app::RecordingWriter::Configuration c;
    c.url = VideoFiles::workingFile("mp4");
    c.width = width;
    c.height = height;
    c.fps = 30;
    c.codec = RecordingCodec::h264(H264Profile::high);
    c.systemAudio = c.microphone = true;
    auto writer = std::make_shared<app::RecordingWriter>(c);
    const std::vector<Image> frames = pictures(width, height);
    const MediaTime start = MediaTime::now();
    const int total = int(seconds * 30);
    for (int f = 0; f < total; ++f) {
        const MediaTime at = start + MediaTime::seconds(f / 30.0);
        std::this_thread::sleep_until(Steady::time_point(std::chrono::nanoseconds(at.nanoseconds())));
        writer->enqueueVideo(frames[size_t(f % 8)], at);
        writer->enqueueSystemAudio(tone(at, 1600, 440, int64_t(f) * 1600));
        writer->enqueueMicrophone(tone(at, 1600, 1000, int64_t(f) * 1600));
    }

    app::AppBus bus;
    bool announced = false;
    Url kept;
    bus.captured = [&](const MediaItem& item) {
        announced = true;
        kept = item.url;
    };
    bus.notify = [&](const std::string& title, const std::optional<std::string>& detail) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), detail.value_or("").c_str());
        announced = true;
    };
    app::RecordingFinisher::Handover h;
    h.writer = std::move(writer);
    h.stopTime = MediaTime::now();
    h.outputSize = Size{double(width), double(height)};
    app::RecordingFinisher::Services s;
    s.bus = &bus;
    s.play = [](app::AppSound::Case) {};
    const auto t0 = Steady::now();
    app::RecordingFinisher::start(std::move(h), {}, s);
    while (!announced) {
        main->drain();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double ours = std::chrono::duration<double>(Steady::now() - t0).count();
    if (kept.path().empty()) return 1;

    const std::string tracks = AppFolders::separateAudio(kept).path();
    const std::string reference = std::string(home) + "/reference.mp4";
    const auto r0 = Steady::now();
    std::system(("ffmpeg -v error -y -i '" + kept.path() + "' -i '" + tracks +
                 "' -filter_complex '[1:a:0][1:a:1]amix=inputs=2[a]' -map 0:v -map '[a]' -c:v copy -c:a aac -b:a 192k '" +
                 reference + "'")
                    .c_str());
    const double theirs = std::chrono::duration<double>(Steady::now() - r0).count();
    std::printf("finish %dx%d %.0fs with two tracks: stop to announced %.3fs; ffmpeg mixing the same tracks %.3fs; ratio %.2fx\n",
                width, height, seconds, ours, theirs, ours / theirs);
    MainActor::setExecutor(nullptr);
    std::filesystem::remove_all(home);
    return 0;
}
