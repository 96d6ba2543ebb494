#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CaptureCore/QuickAccess/CardCountdown.h"
#include "CaptureCore/QuickAccess/CardGesture.h"
#include "CaptureCore/QuickAccess/CardStackLayout.h"
#include "CaptureCore/QuickAccess/PinGeometry.h"

using namespace capture;
using Hold = CardCountdown::Hold;
using Outcome = CardGesture::Outcome;

namespace {

const Date T{800000000};
Date at(double seconds) { return T.adding(seconds); }

// --- countdown ----------------------------------------------------------------------------

TEST(CardCountdown, HoldStopsTheClockAndReleaseRunsItFromThereOn) {
    CardCountdown c(10, T);
    EXPECT_TRUE(c.isRunning());
    EXPECT_DOUBLE_EQ(c.remaining(at(4)), 6);

    c.hold(Hold::hover, at(4));
    EXPECT_FALSE(c.isRunning());
    EXPECT_DOUBLE_EQ(c.left, 6);
    EXPECT_DOUBLE_EQ(c.remaining(at(100)), 6);
    EXPECT_FALSE(c.isExpired(at(100)));

    c.release(Hold::hover, at(100), false);
    EXPECT_TRUE(c.holds.empty());
    EXPECT_DOUBLE_EQ(c.left, 6);
    EXPECT_EQ(c.resumedAt, at(100));
    EXPECT_FALSE(c.isExpired(at(105.9)));
    EXPECT_TRUE(c.isExpired(at(106)));  // exactly zero left counts as expired
}

TEST(CardCountdown, ReleaseAfterOverrunGivesHalfASecond) {
    CardCountdown c(3, T);
    c.hold(Hold::busy, at(5));  // the ticker was late: two seconds past the end
    EXPECT_DOUBLE_EQ(c.left, -2);
    EXPECT_FALSE(c.isExpired(at(5)));  // held, though nothing is left
    c.release(Hold::busy, at(9), false);
    EXPECT_DOUBLE_EQ(c.left, 0.5);
    EXPECT_FALSE(c.isExpired(at(9.4)));
    EXPECT_TRUE(c.isExpired(at(9.5)));
}

TEST(CardCountdown, OnlyTheLastReleaseRestartsTheClock) {
    CardCountdown c(10, T);
    c.hold(Hold::hover, at(1));
    c.hold(Hold::busy, at(2));
    c.hold(Hold::busy, at(3));  // the same reason twice is one hold
    EXPECT_EQ(c.holds.size(), 2u);
    EXPECT_DOUBLE_EQ(c.left, 9);

    c.release(Hold::hover, at(4), false);
    EXPECT_FALSE(c.isRunning());
    c.release(Hold::pinned, at(5), false);  // a reason that is not held changes nothing
    EXPECT_FALSE(c.isRunning());
    c.release(Hold::busy, at(6), false);
    EXPECT_TRUE(c.isRunning());
    EXPECT_EQ(c.resumedAt, at(6));
    EXPECT_DOUBLE_EQ(c.remaining(at(8)), 7);
}

TEST(CardCountdown, RestartWhileHeldGivesTheLifetimeButKeepsStanding) {
    CardCountdown c(10, T);
    c.hold(Hold::hover, at(7));
    c.hold(Hold::editing, at(7));
    c.release(Hold::editing, at(8), true);
    EXPECT_DOUBLE_EQ(c.left, 10);
    EXPECT_FALSE(c.isRunning());
    EXPECT_DOUBLE_EQ(c.remaining(at(50)), 10);
}

TEST(CardCountdown, RestartWhileRunningKeepsItsStart) {
    CardCountdown c(10, T);
    c.hold(Hold::hover, at(2));
    c.release(Hold::hover, at(4), false);  // running again from T + 4 with 8 left
    c.release(Hold::disabled, at(6), true);
    EXPECT_DOUBLE_EQ(c.left, 10);
    EXPECT_EQ(c.resumedAt, at(4));
    EXPECT_DOUBLE_EQ(c.remaining(at(6)), 8);
}

TEST(CardCountdown, EqualityAndRawValues) {
    CardCountdown a(10, T), b(10, T);
    EXPECT_EQ(a, b);
    b.hold(Hold::hover, T);
    EXPECT_NE(a, b);
    for (Hold h : {Hold::hover, Hold::busy, Hold::editing, Hold::pinned, Hold::disabled})
        EXPECT_EQ(CardCountdown::holdFromRaw(CardCountdown::rawValue(h)), h);
    EXPECT_EQ(CardCountdown::rawValue(Hold::editing), "editing");
    EXPECT_FALSE(CardCountdown::holdFromRaw("Hover"));
    EXPECT_FALSE(CardCountdown::holdFromRaw(""));
}

// --- gestures -----------------------------------------------------------------------------

struct DragCase {
    double dx, dy;
    Outcome onRight;
};

TEST(CardGesture, ClassifyMirrorsWithTheEdge) {
    const DragCase cases[] = {
        {6, 0, Outcome::swipe},      {5, 0, Outcome::none},      {-30, 10, Outcome::fileDrag},
        {-29, 0, Outcome::none},     {0, 30, Outcome::fileDrag}, {13, 30, Outcome::none},
        {0, -40, Outcome::none},     {12, 30, Outcome::fileDrag}, {40, 40, Outcome::swipe},
        {-40, -40, Outcome::fileDrag}, {6, 7, Outcome::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CardGesture::classify({c.dx, c.dy}, +1), c.onRight) << c.dx << "," << c.dy << " right";
        // On the left edge the same movement mirrored means the same.
        EXPECT_EQ(CardGesture::classify({-c.dx, c.dy}, -1), c.onRight) << -c.dx << "," << c.dy << " left";
    }
    // And the unmirrored movement on the left edge does not: a swipe to the right is into the screen.
    EXPECT_EQ(CardGesture::classify({6, 0}, -1), Outcome::none);
    EXPECT_EQ(CardGesture::classify({30, 0}, -1), Outcome::fileDrag);
    EXPECT_EQ(CardGesture::classify({-13, 30}, -1), Outcome::none);
}

TEST(CardGesture, DismissTiltAndHorizontalThresholds) {
    EXPECT_FALSE(CardGesture::dismisses(80, 300));
    EXPECT_TRUE(CardGesture::dismisses(80.5, 0));
    EXPECT_TRUE(CardGesture::dismisses(0, 300.5));
    EXPECT_DOUBLE_EQ(CardGesture::tilt(100), 3);
    EXPECT_DOUBLE_EQ(CardGesture::tilt(-50), -1.5);
    EXPECT_FALSE(CardGesture::isHorizontal(0, 0));
    EXPECT_TRUE(CardGesture::isHorizontal(-13.5, 10));
    EXPECT_FALSE(CardGesture::isHorizontal(13.4, 10));
    EXPECT_TRUE(CardGesture::isHorizontal(0.1, 0));
}

// --- stack layout -------------------------------------------------------------------------

TEST(CardStackLayout, ScaleIsClampedAndNotANumberIsTheSmallest) {
    EXPECT_DOUBLE_EQ(CardStackLayout(2, false).scale, 1.5);
    EXPECT_DOUBLE_EQ(CardStackLayout(0.5, false).scale, 0.75);
    EXPECT_DOUBLE_EQ(CardStackLayout(std::numeric_limits<double>::quiet_NaN(), true).scale, 0.75);
    EXPECT_DOUBLE_EQ(CardStackLayout(1.2, true).scale, 1.2);
    EXPECT_TRUE(CardStackLayout(1.2, true).onLeft);
    EXPECT_EQ(CardStackLayout(3, true), CardStackLayout(1.5, true));
}

TEST(CardStackLayout, PanelSizeHoldsOneToFiveCards) {
    CardStackLayout layout(1, false);
    EXPECT_EQ(layout.cardSize(), (Size{244, 158}));
    EXPECT_EQ(layout.panelSize(1), (Size{276, 190}));
    EXPECT_EQ(layout.panelSize(5), (Size{276, 862}));
    EXPECT_EQ(layout.panelSize(0), layout.panelSize(1));
    EXPECT_EQ(layout.panelSize(9), layout.panelSize(5));
    EXPECT_EQ(CardStackLayout(1.5, false).panelSize(2), (Size{398, 2 * 237 + 10 + 32}));
}

TEST(CardStackLayout, CapacityFollowsTheVisibleHeight) {
    struct Case {
        double height, scale;
        int capacity;
    };
    const Case cases[] = {{300, 1, 1}, {900, 1, 4}, {900, 1.5, 3}, {1415, 1, 5}, {0, 1, 1}, {230, 1, 1}, {398, 1, 2}};
    for (const auto& c : cases) {
        CardStackLayout layout(c.scale, false);
        const Rect visible(0, 25, 1440, c.height);
        EXPECT_EQ(layout.capacity(visible), c.capacity) << c.height << " at " << c.scale;
        // Whatever fits keeps both margins inside the visible frame.
        if (c.height >= layout.panelSize(1).height + 8) {
            EXPECT_LE(layout.panelSize(c.capacity).height - 2 * CardStackLayout::padding,
                      c.height - 2 * CardStackLayout::screenMargin);
        }
    }
}

TEST(CardStackLayout, PanelStandsInTheBottomCornerOfTheVisibleFrame) {
    const Rect visible(100, 40, 1400, 900);  // a second screen with a bottom panel of 40 points
    const Rect right = CardStackLayout(1, false).panelFrame(visible, 3);
    EXPECT_EQ(right, Rect(1500 - 4 - 276, 44, 276, 3 * 158 + 20 + 32));
    const Rect left = CardStackLayout(1, true).panelFrame(visible, 3);
    EXPECT_EQ(left, Rect(104, 44, 276, 3 * 158 + 20 + 32));
    // More cards than fit: the capacity wins; none asked: one card's panel.
    EXPECT_EQ(CardStackLayout(1, false).panelFrame(visible, 9).size, CardStackLayout(1, false).panelSize(4));
    EXPECT_EQ(CardStackLayout(1, false).panelFrame(visible, 0).size, CardStackLayout(1, false).panelSize(1));
}

TEST(CardStackLayout, CardsStackUpwardsFromSlotZero) {
    CardStackLayout layout(1, false);
    EXPECT_EQ(layout.cardFrame(0), Rect(16, 16, 244, 158));
    EXPECT_EQ(layout.cardFrame(2), Rect(16, 16 + 2 * 168, 244, 158));
    // The top card ends exactly at the panel's padding.
    EXPECT_DOUBLE_EQ(layout.cardFrame(4).maxY() + 16, layout.panelSize(5).height);
}

// --- pin geometry -------------------------------------------------------------------------

TEST(PinGeometry, InitialSizeShrinksIntoTheScreenAndNeverGrows) {
    struct Case {
        Size image, visible, expected;
    };
    const Case cases[] = {
        {{3000, 2000}, {1512, 944}, {1133, 755}},
        {{1000, 400}, {2560, 1415}, {1000, 400}},
        {{100, 50}, {2560, 1415}, {240, 180}},
        {{0, 50}, {2560, 1415}, {240, 180}},
        {{-10, 50}, {2560, 1415}, {240, 180}},
        {{5000, 300}, {2560, 1415}, {1440, 180}},  // capped at 1440 wide; the height then lifted
        {{800, 3000}, {2560, 1415}, {245, 920}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinGeometry::initialSize(c.image, c.visible), c.expected)
            << c.image.width << "x" << c.image.height;
}

TEST(PinGeometry, ZoomOpacityAndStartScale) {
    EXPECT_DOUBLE_EQ(PinGeometry::clampZoom(0.1), 0.4);
    EXPECT_DOUBLE_EQ(PinGeometry::clampZoom(20), 8);
    EXPECT_DOUBLE_EQ(PinGeometry::clampZoom(1.3), 1.3);
    EXPECT_EQ(PinGeometry::zoomPresets.size(), 9u);

    EXPECT_EQ(PinGeometry::opacity(0), 1.0);
    EXPECT_EQ(PinGeometry::opacity(5), 0.5);
    EXPECT_EQ(PinGeometry::opacity(9), 0.9);
    EXPECT_FALSE(PinGeometry::opacity(10));
    EXPECT_FALSE(PinGeometry::opacity(-1));

    const Rect capture(300, 300, 100, 100);
    EXPECT_DOUBLE_EQ(PinGeometry::startScale(capture, Rect(0, 0, 1000, 500)), 0.1);
    EXPECT_DOUBLE_EQ(PinGeometry::startScale(capture, Rect(0, 0, 50, 50)), 1.25);
    EXPECT_DOUBLE_EQ(PinGeometry::startScale(Rect(0, 0, 10, 10), Rect(0, 0, 1000, 1000)), 0.08);
    EXPECT_DOUBLE_EQ(PinGeometry::startScale(capture, Rect(0, 0, 0, 500)), 1);
}

}  // namespace
