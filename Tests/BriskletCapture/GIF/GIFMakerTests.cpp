// A GIF made from a movie made by the ffmpeg tool, checked with gifsicle and giflib.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BriskletCapture/Video/GIF/GIFMaker.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "Support/TempDir.h"
#include "Support/CommandOutput.h"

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
