#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "CaptureCore/Recording/VideoEditModel.h"

using namespace capture;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::nan("");
}  // namespace

TEST(VideoTimeMap, NormalisesTrimAndSpeed) {
    struct Case {
        double duration, start;
        std::optional<double> end;
        double speed;
        double trimStart, trimEnd, speedOut;
    } cases[] = {
        {0.05, 0.02, 0.03, 1, 0, 0.05, 1},  // shorter than the minimum: all of it
        {10, -3, 5, 1, 0, 5, 1},
        {10, 9.95, std::nullopt, 1, 9.9, 10, 1},
        {10, 1.95, 2, 1, 1.95, 2.05, 1},
        {10, 2, inf, 1, 2, 10, 1},
        {10, 2, notANumber, 1, 2, 10, 1},
        {10, notANumber, 20, 0, 0, 10, 1},
        {10, 0, std::nullopt, -2, 0, 10, 1},
        {10, 0, std::nullopt, inf, 0, 10, 1},
        {-4, 1, 2, 2, 0, 0, 2},
    };
    for (const auto& c : cases) {
        const VideoTimeMap map(c.duration, c.start, c.end, c.speed);
        EXPECT_NEAR(map.trimStart, c.trimStart, 1e-12) << c.duration << " " << c.start;
        EXPECT_NEAR(map.trimEnd, c.trimEnd, 1e-12) << c.duration << " " << c.start;
        EXPECT_EQ(map.speed, c.speedOut);
    }
    VideoTimeMap map(10, 1, 9, 2);
    map.setTrim(9.99, 3);
    EXPECT_NEAR(map.trimStart, 9.9, 1e-12);
    EXPECT_NEAR(map.trimEnd, 10, 1e-12);
    EXPECT_EQ(map.speed, 2) << "setTrim keeps the speed";
}

TEST(VideoTimeMap, MapsBetweenSourceAndPlayback) {
    const VideoTimeMap map(10, 2, 5, 2);
    EXPECT_DOUBLE_EQ(map.trimmedLength(), 3);
    EXPECT_DOUBLE_EQ(map.outputDuration(), 1.5);
    EXPECT_DOUBLE_EQ(map.playbackTime(4), 1);
    EXPECT_DOUBLE_EQ(map.playbackTime(1), 0);
    EXPECT_DOUBLE_EQ(map.playbackTime(9), 1.5);
    EXPECT_DOUBLE_EQ(map.sourceTime(1), 4);
    EXPECT_DOUBLE_EQ(map.sourceTime(5), 5);
    EXPECT_DOUBLE_EQ(map.outputTime(-1), 0);
    EXPECT_DOUBLE_EQ(map.fraction(2.5), 0.25);
    EXPECT_DOUBLE_EQ(map.sourceTimeAtFraction(2), 10);
    EXPECT_EQ(VideoTimeMap(0, 0, std::nullopt, 1).fraction(3), 0);
    EXPECT_FALSE(VideoTimeMap(10, 0.0004, 10 - 0.0004, 1).isTrimmed());
    EXPECT_TRUE(VideoTimeMap(10, 0.001, std::nullopt, 1).isTrimmed());
}

TEST(FrameStrip, SamplesTheMiddleOfEqualSlices) {
    const auto ten = FrameStrip::times(10);
    ASSERT_EQ(ten.size(), 12u);
    EXPECT_NEAR(ten.front(), 0.416666, 1e-6);
    EXPECT_NEAR(ten.back(), 9.583333, 1e-6);
    EXPECT_TRUE(FrameStrip::times(0).empty());
    EXPECT_TRUE(FrameStrip::times(notANumber).empty());
    EXPECT_TRUE(FrameStrip::times(inf).empty());
    EXPECT_EQ(FrameStrip::times(15).size(), 12u);
    EXPECT_EQ(FrameStrip::times(15.01).size(), 16u);
    EXPECT_EQ(FrameStrip::times(60.5).size(), 25u);
}

TEST(AudioMixPlan, SharesTheMixAmongAudibleTracks) {
    using M = AudioVolumeMode;
    auto track = [](int64_t id, M mode, double volume = 1) {
        return EditorAudioTrack{id, AudioTrackRole::system, mode, volume};
    };
    struct Case {
        std::vector<EditorAudioTrack> tracks;
        std::map<int64_t, float> volumes;
        bool audio;
    } cases[] = {
        {{track(0, M::original), track(1, M::original)}, {{0, 0.5f}, {1, 0.5f}}, true},
        {{track(0, M::original), track(1, M::mute)}, {{0, 1.0f}, {1, 0.0f}}, true},
        {{track(0, M::custom, 0.5), track(1, M::original)}, {{0, 0.25f}, {1, 0.5f}}, true},
        {{track(0, M::mute), track(1, M::custom, 0)}, {{0, 0.0f}, {1, 0.0f}}, false},
        {{track(0, M::custom, 1.7)}, {{0, 1.0f}}, true},
        {{track(0, M::custom, notANumber)}, {{0, 0.0f}}, false},
        {{}, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioMixPlan::volumes(c.tracks), c.volumes);
        EXPECT_EQ(AudioMixPlan::hasAudio(c.tracks), c.audio);
    }
}

TEST(EditorAudioTrack, CodesWithEveryKeyRequired) {
    const EditorAudioTrack t{1, AudioTrackRole::microphone, AudioVolumeMode::custom, 0.4};
    EXPECT_EQ(coding::serialize(coding::encode(t)), R"({"id":1,"mode":"custom","role":"microphone","volume":0.4})");
    EXPECT_EQ(coding::decode<EditorAudioTrack>(coding::encode(t)), t);
    EXPECT_THROW(coding::decode<EditorAudioTrack>(Json::parse(R"({"id":1,"role":"system","mode":"loud","volume":1})")),
                 DecodingError);
    EXPECT_THROW(coding::decode<EditorAudioTrack>(Json::parse(R"({"id":1,"role":"system","mode":"mute"})")), DecodingError);
    EXPECT_EQ(title(AudioTrackRole::extra), "추가 소리");
    EXPECT_EQ(title(AudioVolumeMode::custom), "직접 조절");
}

TEST(VideoEditHistory, UndoRedoAndTheLimit) {
    VideoEditHistory<int> h(0, 200);
    h.commit(1);
    h.commit(2);
    EXPECT_EQ(h.undo(), 1);
    h.commit(1);
    EXPECT_TRUE(h.canRedo()) << "committing the current state changes nothing";
    EXPECT_EQ(h.redo(), 2);
    EXPECT_FALSE(h.redo().has_value());
    EXPECT_EQ(h.undo(), 1);
    h.commit(7);
    EXPECT_FALSE(h.canRedo()) << "a new state ends the redo list";

    VideoEditHistory<int> full(0, 200);
    for (int i = 1; i <= 201; ++i) full.commit(i);
    EXPECT_EQ(full.pastCount(), 200u);
    int oldest = -1;
    while (auto s = full.undo()) oldest = *s;
    EXPECT_EQ(oldest, 1) << "the first state was dropped";
    EXPECT_FALSE(full.undo().has_value());

    VideoEditHistory<int> none(0, 0);
    none.commit(1);
    EXPECT_FALSE(none.canUndo());
    EXPECT_EQ(none.current(), 1);
}
