// Loading movies for editing and describing their edited compositions, against short movies made
// here with the ffmpeg command-line tool, whose own reading of each file (ffprobe) tells what the
// file holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "Platform/FFmpeg/VideoSource.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::platform;

namespace {

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string ffmpeg(const std::string& arguments) { return "ffmpeg -v error -y -nostdin " + arguments; }

// Six seconds of small video at 5 frames a second.
const std::string kVideo = "-f lavfi -i color=c=teal:s=160x90:r=5:d=6";
const std::string kEncode = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p ";

class VideoSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (run("ffmpeg -version") != 0) return;
        home_ = std::make_unique<test::TempDir>();
        ::setenv("BRISKLET_CAPTURE_HOME", home_->path().c_str(), 1);
        std::filesystem::create_directories(AppFolders::recordingMetadata().path());
        const std::string d = home_->path();
        // A recording with its mixed tone, and beside it a separate-track movie of two tones:
        // the system's sound from 0 s and the microphone from 3 s.
        ok_ = run(ffmpeg(kVideo + " -f lavfi -i sine=f=440:d=6 -map 0:v -map 1:a" + kEncode + "-c:a aac -shortest '" + d +
                         "/A.mp4'")) == 0 &&
              run(ffmpeg("-f lavfi -i sine=f=330:d=6 -itsoffset 3 -f lavfi -i sine=f=880:d=3 -map 0:a -map 1:a "
                         "-c:a pcm_s16le '" +
                         separateOf(d + "/A.mp4") + "'")) == 0 &&
              // A movie with no sound at all, and one whose separate-track movie holds only video.
              run(ffmpeg(kVideo + kEncode + "'" + d + "/silent.mp4'")) == 0 &&
              run(ffmpeg(kVideo + " -f lavfi -i sine=f=500:d=6 -map 0:v -map 1:a" + kEncode + "-c:a aac -shortest '" + d +
                         "/B.mp4'")) == 0 &&
              run(ffmpeg(kVideo + kEncode + "'" + separateOf(d + "/B.mp4") + "'")) == 0 &&
              // A portrait picture stored sideways: 1080 × 1920 with a quarter turn to show.
              run(ffmpeg("-f lavfi -i color=c=red:s=1080x1920:r=5:d=1" + kEncode + "'" + d + "/plain.mp4'")) == 0 &&
              run(ffmpeg("-i '" + d + "/plain.mp4' -c copy -metadata:s:v:0 rotate=90 '" + d + "/turned.mp4'")) == 0;
    }
    static void TearDownTestSuite() {
        ::unsetenv("BRISKLET_CAPTURE_HOME");
        home_.reset();
    }
    void SetUp() override {
        if (!home_) GTEST_SKIP() << "the ffmpeg tool is needed to make the movies";
        ASSERT_TRUE(ok_) << "the fixture movies could not be made";
    }
    static std::string separateOf(const std::string& movie) {
        return AppFolders::separateAudio(Url::fileURL(movie)).path();
    }
    static std::string file(const std::string& name) { return home_->path() + "/" + name; }

    static inline std::unique_ptr<test::TempDir> home_;
    static inline bool ok_ = false;
};

TEST_F(VideoSourceTest, ARecordingTakesItsTwoTracksFromTheSeparateTrackMovieWhenAsked) {
    const VideoSource separate = VideoSource::load(file("A.mp4"), true);
    EXPECT_TRUE(separate.usesSeparateAudio);
    ASSERT_EQ(separate.audio.size(), 2u);
    EXPECT_EQ(separate.audio[0].role, AudioTrackRole::system);
    EXPECT_EQ(separate.audio[1].role, AudioTrackRole::microphone);
    for (const auto& a : separate.audio) EXPECT_EQ(a.path, separateOf(file("A.mp4")));
    EXPECT_EQ(separate.audio[0].range.start, 0);
    EXPECT_EQ(separate.audio[1].range.start, 3 * 600) << "the microphone's track begins at 3 s";
    EXPECT_EQ(separate.path, file("A.mp4"));
    EXPECT_NEAR(separate.duration, 6, 0.05);
    EXPECT_EQ(separate.pixelSize, Size(160, 90));
    EXPECT_EQ(separate.fps, 5);

    const std::vector<EditorAudioTrack> defaults = separate.defaultAudioSettings();
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[1], (EditorAudioTrack{1, AudioTrackRole::microphone, AudioVolumeMode::original, 1.0}));

    const VideoSource own = VideoSource::load(file("A.mp4"), false);
    EXPECT_FALSE(own.usesSeparateAudio);
    ASSERT_EQ(own.audio.size(), 1u);
    EXPECT_EQ(own.audio[0].role, AudioTrackRole::mixed);
    EXPECT_EQ(own.audio[0].path, file("A.mp4"));
}

TEST_F(VideoSourceTest, WithoutUsableSeparateTracksTheMoviesOwnAudioIsUsed) {
    const VideoSource videoOnlyTracks = VideoSource::load(file("B.mp4"), true);
    EXPECT_FALSE(videoOnlyTracks.usesSeparateAudio);
    ASSERT_EQ(videoOnlyTracks.audio.size(), 1u);
    EXPECT_EQ(videoOnlyTracks.audio[0].path, file("B.mp4"));

    // No separate-track movie at all, and a movie without sound: no audio, no mix.
    const VideoSource silent = VideoSource::load(file("silent.mp4"), true);
    EXPECT_FALSE(silent.usesSeparateAudio);
    EXPECT_TRUE(silent.audio.empty());
    const auto built = VideoComposer::build(silent, VideoTimeMap(silent.duration, 0, std::nullopt, 1), {}, true);
    EXPECT_TRUE(built.audioTracks().empty());
    EXPECT_FALSE(built.audioMix({}));
    EXPECT_NEAR(built.composition.duration(), 6, 0.05);
}

TEST_F(VideoSourceTest, AQuarterTurnedPortraitMovieShowsLandscapeSize) {
    const VideoSource turned = VideoSource::load(file("turned.mp4"), false);
    EXPECT_EQ(turned.pixelSize, Size(1920, 1080));
    EXPECT_TRUE(turned.rotation == 90 || turned.rotation == 270) << turned.rotation;
    const auto built = VideoComposer::build(turned, VideoTimeMap(turned.duration, 0, std::nullopt, 1), {}, false);
    EXPECT_EQ(built.composition.rotation, turned.rotation) << "the picture keeps its turn";
    EXPECT_EQ(VideoSource::load(file("plain.mp4"), false).pixelSize, Size(1080, 1920));
}

TEST_F(VideoSourceTest, TrimAndSpeedPlaceEveryTrackFromZeroOnTheRetimedTimeLine) {
    const VideoSource source = VideoSource::load(file("A.mp4"), true);
    const auto built =
        VideoComposer::build(source, VideoTimeMap(source.duration, 2, 5, 2), source.defaultAudioSettings(), false);
    const VideoComposition& c = built.composition;
    EXPECT_EQ(c.video.sourceStart, 2 * 600);
    EXPECT_EQ(c.video.duration, 3 * 600);
    EXPECT_EQ(c.video.insertAt, 0);
    EXPECT_DOUBLE_EQ(c.duration(), 1.5);
    EXPECT_DOUBLE_EQ(c.outputDuration(c.video), 1.5);
    ASSERT_EQ(built.audioTracks().size(), 2u);
    const CompositionTrack& microphone = built.audioTracks()[1].track;
    EXPECT_EQ(built.audioTracks()[1].id, 1);
    EXPECT_EQ(microphone.sourceStart, 3 * 600) << "only its part from 3 s to 5 s";
    EXPECT_EQ(microphone.duration, 2 * 600);
    EXPECT_EQ(microphone.insertAt, 1 * 600) << "lands at 1 s of the trimmed movie";
    EXPECT_DOUBLE_EQ(c.outputStart(microphone), 0.5) << "and at 0.5 s once played twice as fast";
    EXPECT_EQ(c.sourceTime(microphone, 0.75), 3.5);
    EXPECT_FALSE(c.sourceTime(microphone, 0.25));

    // At normal speed the same trim lasts its 3 s; trim points fall on whole 1/600 s.
    const auto normal = VideoComposer::build(source, VideoTimeMap(source.duration, 2.0004, 5, 1), {}, true);
    EXPECT_EQ(normal.composition.video.sourceStart, 1200);
    EXPECT_NEAR(normal.composition.duration(), 3, 1e-9);
    // A trim after the microphone's end leaves it out without complaint.
    const auto early = VideoComposer::build(source, VideoTimeMap(source.duration, 0, 2.5, 1), {}, true);
    ASSERT_EQ(early.audioTracks().size(), 1u);
    EXPECT_EQ(early.audioTracks()[0].id, 0);
}

TEST_F(VideoSourceTest, SilentTracksAreLeftOutUnlessAskedForAndTheMixCarriesEachTracksGain) {
    const VideoSource source = VideoSource::load(file("A.mp4"), true);
    const VideoTimeMap whole(source.duration, 0, std::nullopt, 1);
    using M = AudioVolumeMode;
    struct Row {
        M firstMode;
        double firstVolume;
        M secondMode;
        double secondVolume;
        bool includeSilent;
        std::vector<int64_t> ids;
        std::vector<float> volumes;
    } rows[] = {
        {M::mute, 1, M::mute, 1, false, {}, {}},
        {M::mute, 1, M::mute, 1, true, {0, 1}, {0, 0}},
        {M::custom, 0, M::original, 1, false, {1}, {1}},
        {M::custom, 0.3, M::original, 1, false, {0, 1}, {0.15f, 0.5f}},
        {M::custom, 0, M::custom, 0.5, true, {0, 1}, {0, 0.5f}},
    };
    for (const Row& r : rows) {
        const std::vector<EditorAudioTrack> settings{{0, AudioTrackRole::system, r.firstMode, r.firstVolume},
                                                     {1, AudioTrackRole::microphone, r.secondMode, r.secondVolume}};
        const auto built = VideoComposer::build(source, whole, settings, r.includeSilent);
        std::vector<int64_t> ids;
        for (const auto& a : built.audioTracks()) ids.push_back(a.id);
        EXPECT_EQ(ids, r.ids) << "row " << (&r - rows);
        const auto mix = built.audioMix(settings);
        ASSERT_EQ(mix.has_value(), !r.ids.empty());
        if (!mix) continue;
        EXPECT_TRUE(mix->keepsPitch);
        ASSERT_EQ(mix->inputs.size(), r.volumes.size());
        for (size_t i = 0; i < r.volumes.size(); ++i) EXPECT_NEAR(mix->inputs[i].volume, r.volumes[i], 1e-6);
    }
    // Without a setting, a track plays as it was recorded.
    EXPECT_EQ(VideoComposer::build(source, whole, {}, false).audioTracks().size(), 2u);
}

TEST_F(VideoSourceTest, WhatIsNoMovieOrMissesTheVideoIsRefused) {
    const std::string text = home_->write("notes.mp4", "not a movie at all");
    EXPECT_THROW(VideoSource::load(text, false), MovieReadError);
    EXPECT_THROW(VideoSource::load(home_->path(), false), MovieReadError);
    EXPECT_THROW(VideoSource::load(file("missing.mp4"), false), MovieReadError);
    // The separate-track movie has audio but no picture: not a movie to edit.
    try {
        VideoSource::load(separateOf(file("A.mp4")), false);
        ADD_FAILURE() << "a movie without video loaded";
    } catch (const VideoFileError& e) {
        EXPECT_EQ(e.code(), VideoFileError::empty);
    }
    VideoSource source = VideoSource::load(file("A.mp4"), false);
    // A trim beyond the end of the video stream.
    source.videoRange.duration = 600;
    EXPECT_THROW(VideoComposer::build(source, VideoTimeMap(source.duration, 2, 5, 1), {}, false), VideoFileError);
}

}  // namespace
