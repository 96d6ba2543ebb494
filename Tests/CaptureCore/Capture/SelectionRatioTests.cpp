#include <gtest/gtest.h>

#include "CaptureCore/Capture/SelectionRatio.h"

using namespace capture;

TEST(SelectionRatio, FreeRatiosHaveNoValueAndOneLabel) {
    for (SelectionRatio r :
         {SelectionRatio(0, 5), SelectionRatio(-1, 1), SelectionRatio(3, 0), SelectionRatio::free()}) {
        EXPECT_TRUE(r.isFree());
        EXPECT_EQ(r.value(), std::nullopt);
        EXPECT_EQ(r.label(), "자유");
    }
    EXPECT_EQ(SelectionRatio::free().id(), "0.0:0.0");
}

TEST(SelectionRatio, IdsLabelsAndFlips) {
    struct Case {
        SelectionRatio ratio;
        const char* id;
        const char* label;
    } cases[] = {
        {{16, 9}, "16.0:9.0", "16:9"},
        {{2.5, 1}, "2.5:1.0", "2.5:1"},
        {{1, 1}, "1.0:1.0", "1:1"},
        {{100000, 3}, "100000.0:3.0", "100000:3"},
        {{0.1, 0.00001}, "0.1:1e-05", "0.1:1e-05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ratio.id(), c.id);
        EXPECT_EQ(c.ratio.label(), c.label);
    }
    EXPECT_EQ(SelectionRatio(4, 3).flipped(), SelectionRatio(3, 4));
    EXPECT_DOUBLE_EQ(*SelectionRatio(16, 9).value(), 16.0 / 9.0);
    EXPECT_EQ(std::hash<SelectionRatio>{}(SelectionRatio(-0.0, 1)),
              std::hash<SelectionRatio>{}(SelectionRatio(0, 1)));
}

TEST(SelectionRatio, CodingNeedsBothTerms) {
    EXPECT_EQ(coding::decode<SelectionRatio>(Json{{"width", 16}, {"height", 9}}), SelectionRatio(16, 9));
    EXPECT_THROW(coding::decode<SelectionRatio>(Json{{"width", 16}}), DecodingError);
    EXPECT_THROW(coding::decode<SelectionRatio>(Json{{"width", 16}, {"height", "9"}}), DecodingError);
    EXPECT_EQ(coding::encode(SelectionRatio(2.5, 1)), (Json{{"width", 2.5}, {"height", 1}}));
}

TEST(SelectionRatio, PresetsInMenuOrder) {
    std::string labels;
    for (const auto& r : SelectionRatio::presets()) labels += r.label() + " ";
    EXPECT_EQ(labels, "자유 1:1 4:3 3:2 16:9 21:9 ");
}
