#include <gtest/gtest.h>

#include <unordered_set>

#include "CaptureCore/Capture/SelectionRatio.h"

using namespace capture;

TEST(SelectionRatio, FreenessValueLabelAndId) {
    struct Case {
        SelectionRatio ratio;
        bool free;
        const char* label;
        const char* id;
    } cases[] = {
        {SelectionRatio::free, true, "자유", "0.0:0.0"},
        {SelectionRatio(0, 5), true, "자유", "0.0:5.0"},
        {SelectionRatio(-1, 1), true, "자유", "-1.0:1.0"},
        {SelectionRatio(16, 9), false, "16:9", "16.0:9.0"},
        {SelectionRatio(2.5, 1), false, "2.5:1", "2.5:1.0"},
        {SelectionRatio(1, 0.1), false, "1:0.1", "1.0:0.1"},
        {SelectionRatio(21, 9), false, "21:9", "21.0:9.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.ratio.isFree(), c.free);
        EXPECT_EQ(c.ratio.value().has_value(), !c.free);
        EXPECT_EQ(c.ratio.label(), c.label);
        EXPECT_EQ(c.ratio.id(), c.id);
    }
    EXPECT_DOUBLE_EQ(*SelectionRatio(16, 9).value(), 16.0 / 9.0);
}

TEST(SelectionRatio, FlippedAndPresets) {
    EXPECT_EQ(SelectionRatio(4, 3).flipped(), SelectionRatio(3, 4));
    EXPECT_TRUE(SelectionRatio::free.flipped().isFree());
    std::vector<std::string> labels;
    for (const auto& r : SelectionRatio::presets) labels.push_back(r.label());
    EXPECT_EQ(labels, (std::vector<std::string>{"자유", "1:1", "4:3", "3:2", "16:9", "21:9"}));
}

TEST(SelectionRatio, EqualityAndHashTreatSignedZeroAlike) {
    SelectionRatio a(0.0, 9), b(-0.0, 9);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<SelectionRatio>{}(a), std::hash<SelectionRatio>{}(b));
    EXPECT_NE(SelectionRatio(16, 9), SelectionRatio(9, 16));
    std::unordered_set<SelectionRatio> set(SelectionRatio::presets.begin(), SelectionRatio::presets.end());
    EXPECT_EQ(set.size(), 6u);
    EXPECT_TRUE(set.count(SelectionRatio(16, 9)));
}

TEST(SelectionRatio, CodingNeedsBothNumbers) {
    EXPECT_EQ(coding::decode<SelectionRatio>(coding::parse(R"({"width":16,"height":9})")),
              SelectionRatio(16, 9));
    for (const char* bad : {R"({"width":16})", R"({"height":9})", R"({"width":"16","height":9})",
                            R"({"width":16,"height":null})", R"([16,9])"}) {
        EXPECT_THROW(coding::decode<SelectionRatio>(coding::parse(bad)), DecodingError) << bad;
    }
    EXPECT_EQ(coding::serialize(coding::encode(SelectionRatio(2.5, 1))), R"({"height":1,"width":2.5})");
    EXPECT_EQ(coding::decode<SelectionRatio>(coding::encode(SelectionRatio::free)), SelectionRatio::free);
}
