#include <gtest/gtest.h>

#include <cmath>

#include "CaptureCore/Recording/VideoExportSettings.h"

using namespace capture;
using O = ExportSizeOption;

TEST(ExportSizeOption, ResolvesAgainstTheSource) {
    struct Case {
        O option;
        Size source, out;
    } cases[] = {
        {O::original(), {1921, 1081}, {1920, 1080}},
        {O::original(), {0, 0}, {2, 2}},
        {O::original(), {std::nan(""), 100}, {2, 100}},
        {O::percent(0), {1920, 1080}, {18, 10}},
        {O::percent(1), {1920, 1080}, {18, 10}},
        {O::percent(250), {1920, 1080}, {1920, 1080}},
        {O::percent(50), {1921, 1081}, {960, 540}},
        {O::custom(1, 99999), {640, 480}, {2, 8192}},
        {O::custom(1281, 721), {640, 480}, {1280, 720}},
        {O::ratio(0, 9), {1920, 1080}, {1920, 1080}},
        {O::ratio(4, 3), {1080, 1920}, {1920, 1440}},
        {O::ratio(9, 16), {1920, 1080}, {1080, 1920}},
        {O::ratio(1, 1), {1920, 1080}, {1920, 1920}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.option.resolve(c.source), c.out) << c.option.title();
    EXPECT_EQ(O::fitRect({1920, 1080}, {1080, 1920}), Rect(0, 656.25, 1080, 607.5));
    EXPECT_EQ(O::fitRect({0, 1080}, {1080, 1920}), Rect(0, 0, 1080, 1920));
    EXPECT_EQ(O::ratios().size(), 7u);
    EXPECT_EQ(O::ratios()[5].title(), "16:9");
    EXPECT_EQ(O::percents().front().title(), "90%");
    EXPECT_EQ(O::custom(1, 2).title(), "직접 지정");
}

TEST(ExportSizeOption, CodesAsOneCaseKey) {
    const O options[] = {O::original(), O::ratio(16, 9), O::percent(50), O::custom(1280, 720)};
    const char* texts[] = {R"({"original":{}})", R"({"ratio":{"_0":16,"_1":9}})", R"({"percent":{"_0":50}})",
                           R"({"custom":{"_0":1280,"_1":720}})"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(coding::serialize(coding::encode(options[i])), texts[i]);
        EXPECT_EQ(coding::decode<O>(Json::parse(texts[i])), options[i]);
    }
    try {
        (void)coding::decode<O>(Json::parse(R"({"ratio":{"_0":1,"_1":1},"percent":{"_0":5}})"));
        FAIL() << "two keys decoded";
    } catch (const DecodingError& e) {
        EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
    }
    EXPECT_THROW(coding::decode<O>(Json::parse(R"({})")), DecodingError);
    EXPECT_THROW(coding::decode<O>(Json::parse(R"({"ratio":{"_0":1}})")), DecodingError);
}

TEST(VideoExportSettings, LenientKeyByKey) {
    EXPECT_EQ(coding::decode<VideoExportSettings>(Json::parse("{}")), VideoExportSettings{});
    const auto s = coding::decode<VideoExportSettings>(
        Json::parse(R"({"format":"gif","quality":"best","size":{"a":1},"gifFPS":10,"gifMaxWidth":"wide"})"));
    EXPECT_EQ(s.format, VideoExportFormat::gif);
    EXPECT_EQ(s.quality, RecordingQuality::high);
    EXPECT_EQ(s.size, O::original());
    EXPECT_EQ(s.gifFPS, 10);
    EXPECT_EQ(s.gifMaxWidth, 960);
    EXPECT_EQ(s.recordingFormat(), RecordingFileFormat::mp4);
    EXPECT_THROW(coding::decode<VideoExportSettings>(Json::parse("[]")), DecodingError);
    VideoExportSettings mov;
    mov.format = VideoExportFormat::mov;
    mov.size = O::percent(40);
    EXPECT_EQ(coding::decode<VideoExportSettings>(coding::encode(mov)), mov);
    EXPECT_EQ(mov.recordingFormat(), RecordingFileFormat::mov);
}

TEST(ExportEstimate, MovieAndGifBytes) {
    EXPECT_EQ(ExportEstimate::movieBytes({1920, 1080}, 30, 10, RecordingQuality::high, false, true), 16'107'840);
    EXPECT_EQ(ExportEstimate::movieBytes({1920, 1080}, 30, 10, RecordingQuality::high, false, false), 15'863'040);
    EXPECT_EQ(ExportEstimate::movieBytes({1920, 1080}, 30, -5, RecordingQuality::high, false, true), 0);
    EXPECT_EQ(ExportEstimate::gifBytes({960, 540}, 0, 15), 311'040);
    EXPECT_EQ(ExportEstimate::gifBytes({960, 540}, 2, 15), 311'040 * 30);
}

TEST(VideoEditorSupport, RolesRatesLabelsAndSteps) {
    using R = AudioTrackRole;
    EXPECT_TRUE(VideoEditorSupport::roles(0).empty());
    EXPECT_EQ(VideoEditorSupport::roles(1), std::vector<R>{R::mixed});
    EXPECT_EQ(VideoEditorSupport::roles(2), (std::vector<R>{R::system, R::microphone}));
    EXPECT_EQ(VideoEditorSupport::roles(4), (std::vector<R>{R::system, R::microphone, R::extra, R::extra}));

    struct Rate {
        double nominal;
        int64_t fps;
    } rates[] = {{29.97, 30}, {0.5, 30}, {240, 120}, {59.5, 60}, {std::nan(""), 30}, {1, 1}};
    for (const auto& r : rates) EXPECT_EQ(VideoEditorSupport::frameRate(r.nominal), r.fps) << r.nominal;

    struct Label {
        double seconds;
        const char* text;
    } labels[] = {{75.36, "01:15.3"}, {0, "00:00.0"},   {3725.9, "1:02:05.9"}, {3599.99, "59:59.9"},
                  {3600, "1:00:00.0"}, {-4, "00:00.0"}, {std::nan(""), "00:00.0"}};
    for (const auto& l : labels) EXPECT_EQ(VideoEditorSupport::timeLabel(l.seconds), l.text) << l.seconds;

    EXPECT_EQ(VideoEditorSupport::rulerStep(0.5, 10), 0.1);
    EXPECT_EQ(VideoEditorSupport::rulerStep(60, 10), 10);
    EXPECT_EQ(VideoEditorSupport::rulerStep(100000, 10), 3600);
    EXPECT_EQ(VideoEditorSupport::rulerStep(60, 0), 1);

    EXPECT_EQ(VideoEditorSupport::exportSize({5120, 2880}, O::original(), 30, true), (Size{3840, 2160}));
    EXPECT_EQ(VideoEditorSupport::exportSize({5120, 2880}, O::original(), 30, false), (Size{5120, 2880}));
}
