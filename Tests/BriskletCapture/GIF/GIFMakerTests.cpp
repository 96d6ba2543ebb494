// A GIF made from a movie made by the ffmpeg tool, checked with gifsicle and giflib.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BriskletCapture/Video/GIF/GIFMaker.h"
#include "CaptureCore/Files/Codecs/GifAnimation.h"
#include "CaptureCore/Files/Codecs/GifWriter.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "Platform/FFmpeg/FFmpegFrameGenerator.h"
#include "Support/CommandOutput.h"
#include "Support/TempDir.h"

using namespace capture;
namespace fs = std::filesystem;

namespace {
std::string output(const std::string& command) { return capture::test::commandOutput(command); }
}  // namespace

TEST(GIFMaker, SamplesTheMovieAtFifteenFramesASecondWithinTheWidth) {
    test::ScopedHome home;
    test::TempDir dir;
    const std::string movie = dir.file("clip.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=2 -c:v libx264 -preset ultrafast '" + movie + "'").c_str()), 0);
    std::vector<double> reports;
    app::GIFMaker::Request request;
    request.movie = Url::fileURL(movie);
    request.end = 2;
    const Url gif = app::GIFMaker::make(request, [&](double f) { reports.push_back(f); });
    EXPECT_EQ(gif.deletingLastPathComponent(), VideoFiles::workingFolder());
    const std::string info = output("gifsicle --info '" + gif.path() + "' 2>&1");
    EXPECT_NE(info.find("30 images"), std::string::npos) << info;
    EXPECT_NE(info.find("logical screen 960x540"), std::string::npos) << info;
    EXPECT_NE(info.find("loop forever"), std::string::npos) << info;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 1.0);
    for (size_t i = 1; i + 1 < reports.size(); ++i) EXPECT_GE(reports[i] - reports[i - 1], 0.02 - 1e-9);

    request.speed = 2;
    const Url faster = app::GIFMaker::make(request);
    EXPECT_NE(output("gifsicle --info '" + faster.path() + "' 2>&1").find("15 images"), std::string::npos);
}

TEST(GIFMaker, CancellingOrANonMovieLeavesNoWorkingFile) {
    test::ScopedHome home;
    test::TempDir dir;
    const std::string movie = dir.file("clip.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=320x240:r=30:d=2 -c:v libx264 -preset ultrafast '" + movie + "'").c_str()), 0);
    std::atomic<bool> cancel{false};
    app::GIFMaker::Request request;
    request.movie = Url::fileURL(movie);
    request.end = 2;
    EXPECT_THROW(app::GIFMaker::make(request, [&](double f) { if (f > 0.3) cancel = true; }, &cancel), CancellationError);
    EXPECT_TRUE(fs::is_empty(VideoFiles::workingFolder().path()));

    std::FILE* f = std::fopen(dir.file("text.mp4").c_str(), "w");
    std::fputs("not a movie", f);
    std::fclose(f);
    request.movie = Url::fileURL(dir.file("text.mp4"));
    EXPECT_THROW(app::GIFMaker::make(request), VideoFileError);
    EXPECT_TRUE(fs::is_empty(VideoFiles::workingFolder().path()));
}

// A still picture with a box moving across it: the GIF decodes to the same pictures as the movie's
// sampled frames written whole, and past the first frame what each one stores is the box's path.
TEST(GIFMaker, ChangedPartsDecodeToTheSamePicturesAsWholeFrames) {
    test::ScopedHome home;
    test::TempDir dir;
    const std::string movie = dir.file("box.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i \"color=c=0x3060a0:s=640x360:r=30:d=2[bg];"
                           "color=c=yellow:s=40x40:r=30[box];[bg][box]overlay=x='20+t*120':y=150:shortest=1\" "
                           "-c:v libx264 -qp 0 -pix_fmt yuv444p '" + movie + "'").c_str()),
              0);
    app::GIFMaker::Request request;
    request.movie = Url::fileURL(movie);
    request.end = 2;
    const Url made = app::GIFMaker::make(request);

    // The same frames from the same decoder, every one handed to the writer whole.
    const std::string whole = dir.file("whole.gif");
    {
        platform::FFmpegFrameGenerator generator(movie);
        generator.setOutputSize(Size{640, 360});
        const GIFPlan plan(0, 2, 1, GIFPlan::defaultFPS);
        GifWriter gif(whole, 640, 360, 0);
        OrderedFrameSink<Image> sink(plan.interval, [&](Image frame, double delay) { gif.addFrame(frame, delay); });
        for (size_t i = 0; i < plan.times.size(); ++i)
            sink.receive(generator.frame(plan.times[i], GIFPlan::tolerance), int(i));
        ASSERT_TRUE(sink.finish());
        gif.finish();
    }
    auto ours = GifAnimation::open(made.path()), theirs = GifAnimation::open(whole);
    ASSERT_TRUE(ours && theirs);
    Image a, b;
    double delayA = 0, delayB = 0;
    int frames = 0;
    while (theirs->next(b, delayB)) {
        ASSERT_TRUE(ours->next(a, delayA)) << "frame " << frames;
        EXPECT_EQ(delayA, delayB);
        for (int y = 0; y < 360; ++y)
            ASSERT_EQ(std::memcmp(a.row(y), b.row(y), 640 * 4), 0) << "frame " << frames << " row " << y;
        ++frames;
    }
    EXPECT_FALSE(ours->next(a, delayA));
    EXPECT_EQ(frames, 30);

    auto stored = GifAnimation::open(made.path());
    GifAnimation::Area changed;
    double delay = 0;
    ASSERT_TRUE(stored->advance(delay, changed));
    for (int i = 1; stored->advance(delay, changed); ++i) {
        // The box and the 8 pixels it moved since the frame before (and a few pixels of the
        // converter's blur about its edges), nothing of the still picture.
        EXPECT_GE(changed.width, 48) << "frame " << i;
        EXPECT_LE(changed.width, 56) << "frame " << i;
        EXPECT_GE(changed.height, 40) << "frame " << i;
        EXPECT_LE(changed.height, 48) << "frame " << i;
    }
}
