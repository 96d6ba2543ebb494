#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "CaptureCore/Recording/MousePath.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

MediaTime s(double seconds) { return MediaTime::seconds(seconds); }

// A reading at `t` seconds of host time over a 200 x 100 area at (100, 100).
MousePath::RawSample at(double t, double x = 200, double y = 150, bool down = false) {
    return {s(t), {x, y}, Rect(100, 100, 200, 100), down};
}

}  // namespace

TEST(MousePath, TheFileIsCompactSortedAndShortest) {
    const MousePath path(30, 3.2, {{0, 0.5, 0.5, std::nullopt}, {0.033, 0.5012, 0.4988, true}});
    EXPECT_EQ(path.encoded(),
              R"({"duration":3.2,"sampleRate":30,"samples":[{"t":0,"x":0.5,"y":0.5},)"
              R"({"down":true,"t":0.033,"x":0.5012,"y":0.4988}],"version":1})");
    EXPECT_EQ(MousePath::decode(path.encoded()), path);
}

TEST(MousePath, BuildCutsPausesNormalisesAndRounds) {
    PauseTimeline timeline;
    timeline.pause(s(110));
    timeline.resume(s(113));
    const std::vector<MousePath::RawSample> raw{
        at(99),                        // before the first frame
        at(100, 100, 200),             // the area's top-left corner
        at(105, 300, 100, true),       // its bottom-right corner, held
        at(105),                       // not later than the last kept
        at(105.0004, 400, 0),          // 0.4 ms later: kept, same rounded t; outside: clamped
        at(110),                       // the pause's start: dropped
        at(112.9),                     // inside the pause
        at(113, 150, 125),             // the pause's end: shifted back by 3 s
        at(MediaTime().seconds()),     // no time
        at(100 + 3 + 20),              // duration + 0.05 after the shift: kept
        at(100 + 3 + 20.0001),         // just past it
    };
    const auto path = MousePath::build(raw, timeline, s(100), 19.95, 60);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->sampleRate, 60);
    EXPECT_DOUBLE_EQ(path->duration, 19.95) << "the duration handed in, not the last sample's";
    const std::vector<MousePath::Sample> expected{
        {0, 0, 0, std::nullopt}, {5, 1, 1, true}, {5, 1, 1, std::nullopt}, {10, 0.25, 0.75, std::nullopt},
        {20, 0.5, 0.5, std::nullopt}};
    EXPECT_EQ(path->samples, expected);
    EXPECT_EQ(path->encoded().find("false"), std::string::npos) << "a released button writes no key";
}

TEST(MousePath, BuildNeedsTwoSurvivingSamples) {
    PauseTimeline open;
    open.pause(s(101));
    EXPECT_FALSE(MousePath::build({}, {}, s(0), 10, 30));
    EXPECT_FALSE(MousePath::build({at(1)}, {}, s(0), 10, 30));
    EXPECT_FALSE(MousePath::build({at(100.5), at(101), at(102), at(150)}, open, s(100), 10, 30))
        << "an open pause drops every later reading";
    const std::vector<MousePath::RawSample> empty{{s(1), {5, 5}, Rect(0, 0, 0, 10), false},
                                                  {s(2), {5, 5}, Rect(0, 0, 0, 10), false}};
    const auto flat = MousePath::build(empty, {}, s(0), 10, 30);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->samples[0].x, 0);
    EXPECT_EQ(flat->samples[0].y, 0);
}

TEST(MousePath, DecodeRefusesWhatIsNotAWellFormedPath) {
    const char* good = R"({"version":1,"sampleRate":30,"duration":2,"extra":{"a":[1]},)"
                       R"("samples":[{"t":0,"x":0,"y":1},{"t":1,"x":0.5,"y":0.5,"down":true}]})";
    ASSERT_TRUE(MousePath::decode(good));
    const char* bad[] = {
        R"({"version":1,"sampleRate":30,"samples":[]})",                                          // no duration
        R"({"version":1,"sampleRate":30.5,"duration":2,"samples":[]})",                           // not an integer
        R"({"version":"1","sampleRate":30,"duration":2,"samples":[]})",
        R"({"version":1,"sampleRate":30,"duration":-1,"samples":[]})",
        R"({"version":1,"sampleRate":30,"duration":1e999,"samples":[]})",
        R"({"version":1,"sampleRate":30,"duration":2,"samples":[{"t":0,"x":1.5,"y":0}]})",       // off the area
        R"({"version":1,"sampleRate":30,"duration":2,"samples":[{"t":-1,"x":0,"y":0}]})",
        R"({"version":1,"sampleRate":30,"duration":2,"samples":[{"t":0,"x":0}]})",               // no y
        R"({"version":1,"sampleRate":30,"duration":2,"samples":[{"t":0,"x":0,"y":0,"down":1}]})",
        R"({"version":1,"sampleRate":30,"duration":2,"samples":{}})",
        R"([1,2])",
        R"({"version":1,"sampleRate":30,"duration":2,"samples":[]} x)",
    };
    for (const char* text : bad) EXPECT_FALSE(MousePath::decode(text)) << text;
}

TEST(MousePath, WritesBesideTheMovieAndReadsOnlyRegularFiles) {
    test::ScopedHome home;
    const Url movie = Url::fileURL("/somewhere/브리스클릿 녹화 2026-12-27 10.00.00.mp4");
    EXPECT_EQ(MousePath::metadataURL(movie).path(),
              AppFolders::support().path() + "/Recordings/브리스클릿 녹화 2026-12-27 10.00.00.mp4.mouse.json");
    EXPECT_EQ(AppFolders::separateAudio(movie).path(),
              AppFolders::support().path() + "/Recordings/브리스클릿 녹화 2026-12-27 10.00.00.mp4.tracks.mov");
    EXPECT_FALSE(MousePath::read(movie));

    const MousePath first(30, 1, {{0, 0, 0, std::nullopt}, {0.5, 1, 1, std::nullopt}});
    ASSERT_FALSE(first.write(movie)) << "creates the metadata folder";
    const MousePath second(60, 2, {{0, 0.5, 0.5, true}, {1, 0.25, 0.25, std::nullopt}});
    ASSERT_FALSE(second.write(movie));
    EXPECT_EQ(MousePath::read(movie), second) << "a second write replaces the file";

    // A FIFO or a link in the sidecar's place is not read (and opening the FIFO does not block).
    const std::string file = MousePath::metadataURL(movie).path();
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(MousePath::read(movie));
    ASSERT_EQ(::unlink(file.c_str()), 0);
    const std::string elsewhere = home.path() + "/elsewhere.json";
    std::ofstream(elsewhere) << second.encoded();
    ASSERT_EQ(::symlink(elsewhere.c_str(), file.c_str()), 0);
    EXPECT_FALSE(MousePath::read(movie));
}
