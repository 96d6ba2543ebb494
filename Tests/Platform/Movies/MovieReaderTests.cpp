// The FFmpeg movie reader against movies made here with the ffmpeg command-line tool, whose own
// automatic rotation is the independent answer for which way up a frame is.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "Platform/FFmpeg/FFmpegMovieReader.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::platform;

namespace {

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

bool haveFFmpeg() { return run("ffmpeg -version") == 0; }

// 320 × 180, top half red, bottom half blue, 10 frames at 10 per second.
const char* kSource = "color=c=blue:s=320x180:r=10,drawbox=x=0:y=0:w=320:h=90:color=red:t=fill";

std::string makeMovie(const test::TempDir& dir, const std::string& name, const char* rotate) {
    const std::string plain = dir.file("plain-" + name);
    if (run("ffmpeg -v error -y -f lavfi -i '" + std::string(kSource) +
            "' -frames:v 10 -c:v libx264 -pix_fmt yuv420p '" + plain + "'") != 0)
        return {};
    if (!rotate) return plain;
    // The rotation tag is written by the muxer when the stream is copied.
    const std::string turned = dir.file(name);
    if (run("ffmpeg -v error -y -i '" + plain + "' -c copy -metadata:s:v:0 rotate=" + rotate + " '" + turned + "'") != 0)
        return {};
    return turned;
}

// The first frame as ffmpeg itself shows it (rotation applied), as a picture to compare with.
QImage referenceFrame(const test::TempDir& dir, const std::string& movie) {
    const std::string png = dir.file("reference.png");
    run("ffmpeg -v error -y -i '" + movie + "' -frames:v 1 '" + png + "'");
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_ARGB32);
}

// Red and blue apart by their dominant channel at the same relative position in both pictures.
void expectSameLayout(const Image& ours, const QImage& reference) {
    ASSERT_FALSE(reference.isNull());
    for (double fx : {0.1, 0.5, 0.9}) {
        for (double fy : {0.1, 0.5, 0.9}) {
            const PixelBGRA p = ours.pixel(int(fx * (ours.width() - 1)), int(fy * (ours.height() - 1)));
            const QRgb q = reference.pixel(int(fx * (reference.width() - 1)), int(fy * (reference.height() - 1)));
            EXPECT_EQ(p.r > p.b, qRed(q) > qBlue(q)) << fx << "," << fy;
        }
    }
}

class MovieReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveFFmpeg()) GTEST_SKIP() << "the ffmpeg tool is needed to make the movies";
    }
    test::TempDir dir;
    FFmpegMovieReader reader;
};

TEST_F(MovieReaderTest, LandscapeMovieGivesItsSizeLengthAndFirstFrame) {
    const std::string movie = makeMovie(dir, "plain.mp4", nullptr);
    ASSERT_FALSE(movie.empty());
    MovieFacts facts = reader.facts(movie);
    ASSERT_TRUE(facts.pixelSize);
    EXPECT_EQ(*facts.pixelSize, (Size{320, 180}));
    ASSERT_TRUE(facts.duration);
    EXPECT_NEAR(*facts.duration, 1.0, 0.05);

    auto frame = reader.firstFrame(movie, 160);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 160);
    EXPECT_EQ(frame->height(), 90);
    EXPECT_TRUE(frame->isOpaque());
    expectSameLayout(*frame, referenceFrame(dir, movie));
    // Never enlarged.
    auto whole = reader.firstFrame(movie, 480);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width(), 320);
}

TEST_F(MovieReaderTest, PortraitRotationIsReportedAndShownUpright) {
    for (const char* rotate : {"90", "270"}) {
        const std::string movie = makeMovie(dir, std::string("turned") + rotate + ".mp4", rotate);
        ASSERT_FALSE(movie.empty());
        MovieFacts facts = reader.facts(movie);
        ASSERT_TRUE(facts.pixelSize) << rotate;
        EXPECT_EQ(*facts.pixelSize, (Size{180, 320})) << rotate;

        auto frame = reader.firstFrame(movie, 160);
        ASSERT_TRUE(frame) << rotate;
        EXPECT_EQ(frame->width(), 90) << rotate;
        EXPECT_EQ(frame->height(), 160) << rotate;
        expectSameLayout(*frame, referenceFrame(dir, movie));
    }
}

TEST_F(MovieReaderTest, WhatIsNoMovieGivesNothing) {
    const std::string png = dir.file("still.png");
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i color=c=red:s=64x64 -frames:v 1 '" + png + "'"), 0);
    const std::string text = dir.write("notes.mp4", "this is not a movie at all");
    for (const std::string& path : {png, text, dir.file("missing.mp4"), std::string("relative.mp4"), std::string()}) {
        EXPECT_FALSE(reader.firstFrame(path, 480)) << path;
        MovieFacts facts = reader.facts(path);
        EXPECT_FALSE(facts.pixelSize) << path;
        EXPECT_FALSE(facts.duration) << path;
    }
    // A colon in a file name is part of the name, not a protocol.
    const std::string plain = makeMovie(dir, "a.mp4", nullptr);
    const std::string colon = dir.file("Shot 12:30.mp4");
    ASSERT_EQ(std::rename(plain.c_str(), colon.c_str()), 0);
    EXPECT_TRUE(reader.firstFrame(colon, 100));
}

}  // namespace
