// The rules of a card's face: words and symbols, the duration text, the dock's share of the card
// and which buttons the dock and the overflow menu hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CaptureCore/QuickAccess/CardFace.h"
#include "CaptureCore/QuickAccess/CardStackLayout.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

MediaItem itemOf(MediaItem::Kind kind, bool temporary) {
    MediaItem item;
    item.id = Uuid::random();
    item.kind = kind;
    item.url = temporary ? AppFolders::managedCaptures().appending("Shot.png") : Url::fileURL("/tmp/saved/Shot.png");
    return item;
}

}  // namespace

TEST(CardFace, SaveReadsOpenOnlyOnceTheFileLiesOutsideTheManagedFolder) {
    test::ScopedHome home;
    const MediaItem saved = itemOf(MediaItem::Kind::image, false);
    const MediaItem temporary = itemOf(MediaItem::Kind::image, true);
    EXPECT_EQ(CardFace::title(CardAction::save, saved), "열기");
    EXPECT_EQ(CardFace::symbol(CardAction::save, saved), "arrow.up.forward.app");
    for (const std::optional<MediaItem>& item : {std::optional<MediaItem>(temporary), std::optional<MediaItem>()}) {
        EXPECT_EQ(CardFace::title(CardAction::save, item), "저장");
        EXPECT_EQ(CardFace::symbol(CardAction::save, item), "square.and.arrow.down");
    }
    // Only save changes its words; pin has the longer tooltip words.
    EXPECT_EQ(CardFace::title(CardAction::copy, saved), "복사");
    EXPECT_EQ(CardFace::hintTitle(CardAction::pin, saved), "화면에 고정");
    EXPECT_EQ(CardFace::title(CardAction::pin, saved), "고정");
    EXPECT_EQ(CardFace::hintTitle(CardAction::shrink, saved), "용량 줄이기");
}

TEST(CardFace, DurationsAreMinutesAndSecondsRoundedHalfAwayFromZero) {
    const struct {
        double seconds;
        const char* text;
    } rows[] = {{0, "0:00"},      {0.5, "0:01"},   {59.4, "0:59"}, {59.6, "1:00"},
                {65, "1:05"},     {125, "2:05"},   {3725, "62:05"}, {std::nan(""), "--:--"},
                {std::numeric_limits<double>::infinity(), "--:--"}, {1e300, "--:--"}};
    for (const auto& row : rows) EXPECT_EQ(CardFace::time(row.seconds), row.text) << row.seconds;
}

TEST(CardFace, TheDockTakesAQuarterOfTheCardWithinThirtyTwoToFortyPoints) {
    const struct {
        double scale, dock, preview;
    } rows[] = {{0.75, 32, 86.5}, {1.0, 38, 120}, {1.5, 40, 197}};
    for (const auto& row : rows) {
        const double height = CardStackLayout(row.scale).cardSize().height;
        EXPECT_DOUBLE_EQ(CardFace::dockHeight(height), row.dock) << row.scale;
        EXPECT_DOUBLE_EQ(CardFace::previewHeight(height), row.preview) << row.scale;
    }
    EXPECT_DOUBLE_EQ(CardFace::previewHeight(60), 40) << "the preview keeps 40 points on a tiny card";
}

TEST(CardFace, AnImageCardGetsAnExtraTextCopyIconUnlessTheDockAlreadyHoldsOne) {
    test::ScopedHome home;
    const MediaItem image = itemOf(MediaItem::Kind::image, true);
    const MediaItem video = itemOf(MediaItem::Kind::video, true);
    using A = CardAction;
    auto slotsWith = [](A centerTop, A topLeft, A bottomLeft, A bottomRight) {
        CardSlots s;
        s.centerTop = centerTop;
        s.topLeft = topLeft;
        s.bottomLeft = bottomLeft;
        s.bottomRight = bottomRight;
        return s;
    };
    const struct {
        const char* name;
        CardSlots slots;
        std::optional<MediaItem> item;
        std::vector<A> icons;
    } rows[] = {
        {"defaults, image", CardSlots{}, image, {A::edit, A::pin, A::copyText}},
        {"defaults, video", CardSlots{}, video, {A::edit, A::pin}},
        {"defaults, processing", CardSlots{}, std::nullopt, {A::edit, A::pin}},
        {"copyText docked as an icon", slotsWith(A::copy, A::delete_, A::copyText, A::pin), image, {A::copyText, A::pin}},
        {"copyText docked as a pill", slotsWith(A::copyText, A::delete_, A::edit, A::pin), image, {A::edit, A::pin}},
        {"copyText in a corner", slotsWith(A::copy, A::copyText, A::edit, A::pin), image, {A::edit, A::pin, A::copyText}},
        {"empty slots", slotsWith(A::copy, A::delete_, A::none, A::none), image, {A::copyText}},
    };
    for (const auto& row : rows) EXPECT_EQ(CardFace::dockIcons(row.slots, row.item), row.icons) << row.name;

    CardSlots noPills;
    noPills.centerTop = A::none;
    EXPECT_EQ(CardFace::dockPills(noPills), std::vector<A>{A::save});
    EXPECT_EQ(CardFace::dockPills(CardSlots{}), (std::vector<A>{A::copy, A::save}));
}

TEST(CardFace, TheOverflowListsOnlyEnabledActionsInItsOwnOrder) {
    using A = CardAction;
    EXPECT_EQ(CardFace::overflowActions([](A) { return true; }),
              (std::vector<A>{A::shrink, A::upload, A::copyText, A::pin, A::edit}));
    EXPECT_EQ(CardFace::overflowActions([](A a) { return a == A::edit || a == A::upload; }),
              (std::vector<A>{A::upload, A::edit}));
    EXPECT_TRUE(CardFace::overflowActions({}).empty());
}

TEST(CardFace, TheCountdownBarIsClampedAndFullForNotANumber) {
    EXPECT_DOUBLE_EQ(CardFace::barFraction(1), 1);
    EXPECT_DOUBLE_EQ(CardFace::barFraction(0), 0);
    EXPECT_DOUBLE_EQ(CardFace::barFraction(0.4), 0.4);
    EXPECT_DOUBLE_EQ(CardFace::barFraction(std::nan("")), 1);
    EXPECT_DOUBLE_EQ(CardFace::barFraction(-2), 0);
    EXPECT_DOUBLE_EQ(CardFace::barFraction(7), 1);
}
