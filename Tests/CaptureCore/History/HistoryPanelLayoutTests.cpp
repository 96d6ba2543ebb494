#include <gtest/gtest.h>

#include "CaptureCore/History/HistoryPanelLayout.h"

using namespace capture;
using Position = HistoryPreferences::PanelPosition;

namespace {

struct LayoutCase {
    const char* name;
    Rect visible;  // bottom-up global points
    HistoryPanelLayout::Input input;
    Rect frame;
};

TEST(HistoryPanelLayout, FrameTable) {
    // A 1440 × 875 visible frame starting 25 points above the screen's bottom (a dock there).
    const Rect laptop(0, 25, 1440, 875);
    const LayoutCase cases[] = {
        {"ten strip cards ask for 1614 and get the screen less 40",
         laptop,
         {false, 10, 1, Position::top},
         Rect(20, 900 - 200 - 10, 1400, 200)},
        {"three cards get the minimum width", laptop, {false, 3, 1, Position::top}, Rect(440, 690, 560, 200)},
        {"an empty history counts as one card",
         laptop,
         {false, 0, 1, Position::top},
         Rect(440, 690, 560, 200)},
        {"four cards: 4 × 150 + 3 × 10 + 24", laptop, {false, 4, 1, Position::top}, Rect(393, 690, 654, 200)},
        {"expanded grid at scale 1", laptop, {true, 10, 1, Position::top}, Rect(347, 285, 746, 605)},
        {"bottom puts the lower edge 10 above the visible bottom",
         laptop,
         {false, 3, 1, Position::bottom},
         Rect(440, 35, 560, 200)},
        {"a low screen caps the grid's height",
         Rect(0, 0, 1024, 500),
         {true, 0, 1, Position::bottom},
         Rect(139, 10, 746, 480)},
        {"scale 1.4: strip height R(131.6) + 106 whatever the screen",
         Rect(0, 0, 800, 200),
         {false, 1, 1.4, Position::bottom},
         Rect(120, 10, 560, 238)},
        {"scale 0.8 grid: 4 × 134 + 74 by 3 × (84 + 46) + 152",
         laptop,
         {true, 0, 0.8, Position::top},
         Rect(415, 348, 610, 542)},
        {"a second screen to the right keeps its own centre",
         Rect(1440, 0, 1920, 1080),
         {false, 1, 1, Position::top},
         Rect(2120, 870, 560, 200)},
    };
    for (const LayoutCase& c : cases)
        EXPECT_EQ(HistoryPanelLayout::frame(c.visible, c.input), c.frame) << c.name;
}

TEST(HistoryPanelLayout, TopEdgeSitsTenPointsBelowTheVisibleTop) {
    const Rect visible(0, 25, 1440, 875);
    for (bool expanded : {false, true}) {
        const Rect f = HistoryPanelLayout::frame(visible, {expanded, 5, 1, Position::top});
        EXPECT_EQ(f.maxY(), visible.maxY() - 10) << expanded;
    }
}

TEST(HistoryPanelLayout, CardSizesAndColumnsAcrossTheScaleRange) {
    EXPECT_EQ(HistoryPanelLayout::stripCard(1), (Size{150, 94}));
    EXPECT_EQ(HistoryPanelLayout::gridCard(1), (Size{168, 105}));
    EXPECT_EQ(HistoryPanelLayout::stripCard(0.8), (Size{120, 75}));
    EXPECT_EQ(HistoryPanelLayout::stripCard(1.4), (Size{210, 132})) << "131.6 rounds up";
    EXPECT_EQ(HistoryPanelLayout::gridCard(0.8), (Size{134, 84}));
    EXPECT_EQ(HistoryPanelLayout::gridCard(1.4), (Size{235, 147}));
    EXPECT_EQ(HistoryPanelLayout::minimumColumnWidth(1), 156);
    EXPECT_EQ(HistoryPanelLayout::maximumColumnWidth(1), 188);
    EXPECT_EQ(HistoryPanelLayout::minimumColumnWidth(0.8), 122);
    EXPECT_EQ(HistoryPanelLayout::minimumColumnWidth(0.7), 120) << "never under 120";
    EXPECT_EQ(HistoryPanelLayout::round(2.5), 3);
    EXPECT_EQ(HistoryPanelLayout::round(-2.5), -3);
}

}  // namespace
