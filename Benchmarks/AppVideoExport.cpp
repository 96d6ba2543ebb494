// An edited movie exported side by side with the ffmpeg tool doing the same work, as whole runs:
//   AppVideoExport [movie]
// Without a movie it makes one: 60 seconds of 1080p at 30 frames a second with a tone (ffmpeg's
// test pattern, x264 veryfast). The edit: trimmed to 5 … 55 s, speed 2, the backdrop and a
// caption. The reference is ffmpeg with the same chain (trim, setpts, scale, pad onto the
// backdrop colour, overlay, drawtext, atempo) encoding with -c:v libx264 -preset veryfast -b:v
// at our bit rate. Prints both wall times, their ratio, our peak resident memory, and our file's
// size against the editor's estimate.
#include <sys/resource.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BriskletCapture/Video/VideoExporter.h"
#include "CaptureCore/Recording/VideoExportSettings.h"
#include "Platform/Qt/QtCaptionTypesetter.h"

using namespace capture;

namespace {
long peakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication qt(argc, argv);  // the caption's text layout needs Qt's fonts
    char home[] = "/tmp/brisklet-export-XXXXXX";
    const std::string dir = ::mkdtemp(home);
    ::setenv("BRISKLET_CAPTURE_HOME", dir.c_str(), 1);
    std::string movie = argc > 1 ? std::filesystem::absolute(argv[1]).string() : dir + "/source.mp4";
    if (argc <= 1) {
        std::fprintf(stderr, "making a 60-s 1080p30 movie...\n");
        const int rc = std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=60 -f lavfi -i "
                                    "sine=f=440:d=60 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac '" +
                                    movie + "'")
                                       .c_str());
        if (rc != 0) return 1;
    }
    VideoTreatment::setCaptionTypesetter(std::make_shared<platform::QtCaptionTypesetter>());

    app::VideoExportPlan plan;
    plan.source = platform::VideoSource::load(movie, false);
    plan.map = VideoTimeMap(plan.source.duration, 5, 55, 2);
    plan.audio = plan.source.defaultAudioSettings();
    plan.treatment.backdrop = true;
    plan.treatment.caption = "Brisklet export";
    plan.treatment.end = plan.map.outputDuration();  // the caption shows over the whole movie
    const EncoderSettings encoder = app::VideoExporter::encoderSettings(plan.source, plan.settings);
    const double duration = plan.map.outputDuration();
    const int64_t estimate = ExportEstimate::movieBytes(Size{double(encoder.width), double(encoder.height)},
                                                        double(plan.source.fps), duration, plan.settings.quality, false,
                                                        !plan.source.audio.empty());

    const long before = peakKilobytes();
    auto t0 = std::chrono::steady_clock::now();
    const app::VideoExportResult ours = app::VideoExporter::run(plan, {}, {});
    const double oursSeconds = since(t0);
    const long peak = peakKilobytes();

    // The picture at 88 % of the frame on the backdrop's colour, the caption near the bottom.
    const int w = encoder.width, h = encoder.height;
    const int pw = (w * 88 / 100) & ~1, ph = (h * 88 / 100) & ~1;
    const std::string reference = dir + "/ffmpeg.mp4";
    const std::string chain =
        "[0:v]trim=5:55,setpts=(PTS-STARTPTS)/2,fps=" + std::to_string(plan.source.fps) + ",scale=" + std::to_string(pw) +
        ":" + std::to_string(ph) + ",pad=" + std::to_string(w) + ":" + std::to_string(h) +
        ":(ow-iw)/2:(oh-ih)/2:color=0x9E8CFA[p];[1:v][p]overlay=0:0:shortest=1,drawtext=fontfile=/usr/share/fonts/truetype/"
        "dejavu/DejaVuSans.ttf:text='Brisklet export':fontcolor=white:fontsize=" +
        std::to_string(h * 44 / 1000) +
        ":box=1:boxcolor=0x0D0D0D@0.78:boxborderw=16:x=(w-tw)/2:y=h*0.92-th[v];[0:a]atrim=5:55,asetpts=PTS-STARTPTS,atempo=2[a]";
    const std::string command = "ffmpeg -v error -y -i '" + movie + "' -f lavfi -i color=c=0x9E8CFA:s=" + std::to_string(w) +
                                "x" + std::to_string(h) + ":r=" + std::to_string(plan.source.fps) + " -filter_complex \"" +
                                chain + "\" -map '[v]' -map '[a]' -c:v libx264 -preset veryfast -b:v " +
                                std::to_string(encoder.averageBitrate) +
                                " -pix_fmt yuv420p -c:a aac -b:a 192k -movflags +faststart '" + reference + "'";
    t0 = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double theirsSeconds = since(t0);
    if (rc != 0) std::fprintf(stderr, "the reference command failed:\n%s\n", command.c_str());

    const auto size = std::filesystem::file_size(ours.url.path());
    const auto theirsSize = rc == 0 ? std::filesystem::file_size(reference) : 0;
    std::printf("export %dx%d, %.0f s out: ours %.2f s, peak %ld MB (%ld MB before exporting), %ju bytes (estimate %jd, %+.1f %%); "
                "ffmpeg %.2f s, %ju bytes; time ratio %.2fx\n",
                ours.width, ours.height, duration, oursSeconds, peak / 1024, before / 1024, uintmax_t(size), intmax_t(estimate),
                100.0 * (double(size) - double(estimate)) / double(estimate), theirsSeconds, uintmax_t(theirsSize),
                oursSeconds / theirsSeconds);
    if (std::getenv("BRISKLET_BENCH_KEEP"))
        std::printf("kept %s and %s\n", ours.url.path().c_str(), reference.c_str());
    else
        std::filesystem::remove_all(dir);
    return 0;
}
