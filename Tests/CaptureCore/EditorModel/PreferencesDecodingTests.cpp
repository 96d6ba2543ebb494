// The stored editor preferences as other versions, hand edits or damage leave them: each key is
// read on its own, a bad element of a list or map drops only itself, and what a writer saves back
// keeps everything that still decoded.
#include <gtest/gtest.h>

#include "CaptureCore/Editor/EditorPreferences.h"
#include "EditorModelFixture.h"

using namespace capture;
using namespace capture::test;

namespace {

constexpr const char* kPresetA = "0F2D8C5E-1B3A-4C6D-9E7F-0A1B2C3D4E5F";
constexpr const char* kPresetB = "A1B2C3D4-E5F6-4789-8ABC-DEF012345678";

Json preset(const char* id, const char* name) {
    Json p = {{"id", id}, {"backdrop", coding::encode(Backdrop{})}};
    if (name) p["name"] = name;
    return p;
}

EditorPreferences decoded(const Json& stored) { return coding::decode<EditorPreferences>(stored); }

struct DecodeCase {
    const char* name;
    Json stored;
    // The defaults with what this stored value should change.
    std::function<void(EditorPreferences&)> expected;
};

class PreferencesDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PreferencesDecode, GivesTheDefaultsWithOnlyWhatDecodedChanged) {
    EditorPreferences want;
    GetParam().expected(want);
    EXPECT_EQ(decoded(GetParam().stored), want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreferencesDecode,
    ::testing::Values(
        DecodeCase{"Empty", Json::object(), [](EditorPreferences&) {}},
        DecodeCase{"OnlyCloseAfterDrag", {{"closeAfterDrag", false}},
                   [](EditorPreferences& p) { p.closeAfterDrag = false; }},
        DecodeCase{"BooleanHoldingAString",
                   {{"cropSnapping", "false"}, {"bringToFrontAfterDrag", true}, {"lastTool", "pen"}},
                   [](EditorPreferences& p) {
                       p.bringToFrontAfterDrag = true;
                       p.lastTool = "pen";
                   }},
        DecodeCase{"BooleanHoldingANumber", {{"syncToolDefaults", 0}, {"combineAsEditable", false}},
                   [](EditorPreferences& p) { p.combineAsEditable = false; }},
        DecodeCase{"ToolKeysNull", {{"toolKeys", nullptr}, {"autoCropSubject", false}},
                   [](EditorPreferences& p) { p.autoCropSubject = false; }},
        DecodeCase{"ToolNamesAreKeptAsStored", {{"defaultTool", "nonsense"}, {"rememberLastTool", false}},
                   [](EditorPreferences& p) {
                       p.defaultTool = "nonsense";
                       p.rememberLastTool = false;
                   }},
        DecodeCase{"PresetWithoutNameDropsOnlyItself",
                   {{"presets", Json::array({preset(kPresetA, "회의"), preset(kPresetB, nullptr)})},
                    {"defaultPresetID", kPresetB}},
                   [](EditorPreferences& p) {
                       p.presets = {CanvasPreset{*Uuid::parse(kPresetA), "회의", Backdrop{}}};
                       p.defaultPresetID = Uuid::parse(kPresetB);
                   }},
        DecodeCase{"PresetsThatAreNoList", {{"presets", {{"id", kPresetA}}}}, [](EditorPreferences&) {}},
        DecodeCase{"ColourWithoutAlphaDropsOnlyItself",
                   {{"favoriteColors", Json::array({{{"r", 1}, {"g", 0}, {"b", 0}},
                                                    {{"r", 0}, {"g", 0}, {"b", 1}, {"a", 1}}})}},
                   [](EditorPreferences& p) { p.favoriteColors = {RGBA(0, 0, 1, 1)}; }},
        DecodeCase{"UnknownStampKindDropsOnlyItself",
                   {{"recentStamps", Json::array({{{"kind", "sticker"}, {"value", "x"}},
                                                  {{"kind", "emoji"}, {"value", "🔥"}},
                                                  {{"kind", "badge"}}})}},
                   [](EditorPreferences& p) { p.recentStamps = {{StampKind::emoji, "🔥"}}; }},
        DecodeCase{"ToolStyleThatIsNoObjectDropsOnlyItself",
                   {{"toolStyles", {{"pen", "thick"}, {"arrow", coding::encode(AnnotationStyle::defaults(AnnotationKind::arrow))}}}},
                   [](EditorPreferences& p) {
                       p.toolStyles = {{"arrow", AnnotationStyle::defaults(AnnotationKind::arrow)}};
                   }},
        DecodeCase{"DefaultPresetIdThatIsNoUuid", {{"defaultPresetID", "preset-1"}, {"toolKeys", false}},
                   [](EditorPreferences& p) { p.toolKeys = false; }},
        DecodeCase{"DefaultPresetIdThatIsANumber", {{"defaultPresetID", 7}}, [](EditorPreferences&) {}},
        DecodeCase{"LowerCaseUuid", {{"defaultPresetID", "a1b2c3d4-e5f6-4789-8abc-def012345678"}},
                   [](EditorPreferences& p) { p.defaultPresetID = Uuid::parse(kPresetB); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreferencesEncode, WritesSeventeenKeysWithoutADefaultPresetAndEighteenWithOne) {
    EditorPreferences p;
    Json j = coding::encode(p);
    EXPECT_EQ(j.size(), 17u);
    EXPECT_FALSE(j.contains("defaultPresetID"));
    for (const char* key : {"combineAsEditable", "favoriteColors", "toolStyles", "recentStamps", "presets"})
        EXPECT_TRUE(j.contains(key)) << key;

    p.defaultPresetID = Uuid::parse(kPresetA);
    p.favoriteColors = {RGBA::red};
    p.recentStamps = {{StampKind::symbol, "heart.fill"}};
    j = coding::encode(p);
    EXPECT_EQ(j.size(), 18u);
    EXPECT_EQ(j["defaultPresetID"], kPresetA);
    EXPECT_EQ(decoded(coding::parse(coding::serialize(j))), p);
}

TEST(PreferencesDefaultPreset, IsTheFirstPresetWithTheIdAndNoneWithoutOne) {
    EditorPreferences p;
    const Uuid id = *Uuid::parse(kPresetA);
    p.presets = {CanvasPreset{*Uuid::parse(kPresetB), "다른", Backdrop{}}, CanvasPreset{id, "첫째", Backdrop{}},
                 CanvasPreset{id, "둘째", Backdrop{}}};
    EXPECT_EQ(p.defaultPreset(), nullptr);
    p.defaultPresetID = id;
    ASSERT_NE(p.defaultPreset(), nullptr);
    EXPECT_EQ(p.defaultPreset()->name, "첫째");
    p.defaultPresetID = Uuid::random();
    EXPECT_EQ(p.defaultPreset(), nullptr);
}

struct StoredPreferences : EditorModelFixture {
    void storeRaw(const Json& value) {
        const std::string text = value.dump();
        defaults->setData(EditorPreferences::kDefaultsKey, std::vector<uint8_t>(text.begin(), text.end()));
    }
    Json storedJson() { return coding::parse(*defaults->data(EditorPreferences::kDefaultsKey)); }
};

TEST_F(StoredPreferences, AValueThatIsNoObjectGivesTheDefaults) {
    storeRaw(Json::array({1, 2}));
    EXPECT_EQ(storedPrefs(), EditorPreferences{});
    storeRaw("settings");
    EXPECT_EQ(storedPrefs(), EditorPreferences{});
}

TEST_F(StoredPreferences, AWriterOfOneFieldKeepsEveryEntryThatStillDecodes) {
    storeRaw({{"presets", Json::array({preset(kPresetA, "회의"), preset(kPresetB, nullptr)})},
              {"favoriteColors", Json::array({{{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}}, {{"r", 1}}})},
              {"toolStyles", {{"pen", 5}, {"line", coding::encode(AnnotationStyle::defaults(AnnotationKind::line))}}}});
    EditorPreferences::box(*defaults).update([](EditorPreferences& p) { p.lastTool = "text"; });
    const Json stored = storedJson();
    EXPECT_EQ(stored["lastTool"], "text");
    ASSERT_EQ(stored["presets"].size(), 1u);
    EXPECT_EQ(stored["presets"][0]["name"], "회의");
    EXPECT_EQ(stored["favoriteColors"].size(), 1u);
    EXPECT_TRUE(stored["toolStyles"].contains("line"));
}

TEST_F(StoredPreferences, AStartToolThatNamesNoToolOpensTheArrowAndStaysStored) {
    storeRaw({{"defaultTool", "nonsense"}, {"rememberLastTool", false}});
    auto model = open();
    EXPECT_EQ(model->tool(), EditorTool::arrow);
    EXPECT_EQ(storedPrefs().defaultTool, "nonsense");

    storeRaw({{"lastTool", "nonsense"}, {"defaultTool", "pen"}});
    EXPECT_EQ(open()->tool(), EditorTool::arrow);
    storeRaw({{"lastTool", "text"}, {"defaultTool", "pen"}, {"rememberLastTool", false}});
    EXPECT_EQ(open()->tool(), EditorTool::pen);
}

}  // namespace
