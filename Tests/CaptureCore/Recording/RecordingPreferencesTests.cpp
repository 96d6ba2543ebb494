#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CaptureCore/Recording/RecordingPreferences.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {
RecordingPreferences decode(const std::string& json) { return coding::decode<RecordingPreferences>(Json::parse(json)); }
}  // namespace

TEST(RecordingPreferences, LenientReadsSnapAndClampEachKeyAlone) {
    EXPECT_EQ(decode("{}"), RecordingPreferences{});
    struct Case {
        const char* json;
        std::function<bool(const RecordingPreferences&)> holds;
    } cases[] = {
        {R"({"fps":60})", [](auto& p) { return p.fps == 60; }},
        {R"({"fps":45})", [](auto& p) { return p.fps == 30; }},
        {R"({"fps":24})", [](auto& p) { return p.fps == 30; }},
        {R"({"fps":"sixty","quality":"low","cursor":false})",
         [](auto& p) { return p.fps == 30 && p.quality == RecordingQuality::low && !p.cursor; }},
        {R"({"countdown":1})", [](auto& p) { return p.countdown == 0; }},
        {R"({"countdown":2})", [](auto& p) { return p.countdown == 3; }},
        {R"({"countdown":4})", [](auto& p) { return p.countdown == 3; }},
        {R"({"countdown":6})", [](auto& p) { return p.countdown == 5; }},
        {R"({"countdown":7})", [](auto& p) { return p.countdown == 5; }},
        {R"({"countdown":8})", [](auto& p) { return p.countdown == 10; }},
        {R"({"countdown":30})", [](auto& p) { return p.countdown == 10; }},
        {R"({"countdown":-5})", [](auto& p) { return p.countdown == 0; }},
        {R"({"clickSize":10,"clickCount":0,"clickOpacity":0})",
         [](auto& p) { return p.clickSize == 30 && p.clickCount == 1 && p.clickOpacity == 0.2; }},
        {R"({"clickSize":500,"clickCount":9,"clickDuration":0.7})",
         [](auto& p) { return p.clickSize == 100 && p.clickCount == 5 && p.clickDuration == 0.7; }},
        {R"({"keyFontSize":40,"keyDuration":0.1})", [](auto& p) { return p.keyFontSize == 32 && p.keyDuration == 0.5; }},
        {R"({"format":"avi","cameraSize":"huge","keyPosition":3,"maxResolution":"hd720"})",
         [](auto& p) {
             return p.format == RecordingFileFormat::mp4 && p.cameraSize == CameraSize::medium &&
                    p.keyPosition == KeyDisplayPosition::bottomCenter && p.maxResolution == RecordingMaxResolution::hd720;
         }},
        {R"({"microphoneDevice":null,"cameraDevice":"/dev/v4l/by-id/cam"})",
         [](auto& p) { return !p.microphoneDevice && p.cameraDevice == "/dev/v4l/by-id/cam"; }},
        {R"({"clickColor":{"red":1,"green":0},"camera":true})",
         [](auto& p) { return p.clickColor == RecordingColor::clickBlue() && p.camera; }},
        {R"({"microphone":1,"systemAudio":false})", [](auto& p) { return !p.microphone && !p.systemAudio; }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.holds(decode(c.json))) << c.json;
    EXPECT_THROW(decode("[]"), DecodingError);
    EXPECT_THROW(decode(R"("mp4")"), DecodingError);
}

TEST(RecordingPreferences, WritesPlainlyAndRoundTrips) {
    RecordingPreferences p;
    const Json plain = coding::encode(p);
    EXPECT_FALSE(plain.contains("microphoneDevice")) << "an unset device writes no key";
    EXPECT_FALSE(plain.contains("cameraDevice"));
    EXPECT_EQ(plain.size(), 28u);
    EXPECT_EQ(plain["maxResolution"], "auto");
    EXPECT_EQ(coding::decode<RecordingPreferences>(plain), p);

    p.clickCount = 9;
    p.microphoneDevice = "alsa_input.usb";
    const Json written = coding::encode(p);
    EXPECT_EQ(written["clickCount"], 9) << "writing does not clamp";
    EXPECT_EQ(written["microphoneDevice"], "alsa_input.usb");
    EXPECT_EQ(coding::decode<RecordingPreferences>(written).clickCount, 5);
}

TEST(RecordingPreferences, TheBoxKeepsGoodKeysOfAStoredValue) {
    capture::test::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    const auto box = RecordingPreferences::box(defaults);
    EXPECT_EQ(box.load(), RecordingPreferences{});
    const std::string stored = R"({"fps":60,"format":42,"camera":true,"unknown":[1,2]})";
    defaults.setData(RecordingPreferences::defaultsKey, std::vector<uint8_t>(stored.begin(), stored.end()));
    const RecordingPreferences loaded = box.load();
    EXPECT_EQ(loaded.fps, 60);
    EXPECT_TRUE(loaded.camera);
    EXPECT_EQ(loaded.format, RecordingFileFormat::mp4);
    box.update([](RecordingPreferences& q) { q.quality = RecordingQuality::medium; });
    EXPECT_EQ(box.load().quality, RecordingQuality::medium);
    EXPECT_EQ(box.load().fps, 60);
}

TEST(RecordingPreferences, TheBoxReadsAPlainObjectWrittenByHand) {
    capture::test::TempDir dir;
    const std::string file = dir.file("defaults.json");
    const std::string text = R"({"settings.recording":{"fps":60,"camera":true}})";
    ASSERT_FALSE(writeFileAtomically(file, std::vector<uint8_t>(text.begin(), text.end()), 0600));
    UserDefaults defaults(file);
    const RecordingPreferences loaded = RecordingPreferences::box(defaults).load();
    EXPECT_EQ(loaded.fps, 60);
    EXPECT_TRUE(loaded.camera);
}
