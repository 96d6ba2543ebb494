#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <set>

#include "CaptureCore/Recording/GIFPlan.h"
#include "CaptureCore/Recording/GIFResize.h"

using namespace capture;

TEST(GIFPlan, SamplesTheRangeAtTheRateAndSpeed) {
    const GIFPlan plain(0, 2, 1, 15);
    ASSERT_EQ(plain.times.size(), 30u);
    EXPECT_NEAR(plain.interval, 1.0 / 15, 1e-12);
    EXPECT_NEAR(plain.times[1], 1.0 / 15, 1e-12);
    EXPECT_NEAR(plain.times.back(), 1.9333333, 1e-6);

    const GIFPlan fast(0, 2, 2, 15);
    ASSERT_EQ(fast.times.size(), 15u);
    EXPECT_NEAR(fast.interval, 1.0 / 15, 1e-12);
    EXPECT_NEAR(fast.times[1], 0.1333333, 1e-6);
    EXPECT_NEAR(fast.times.back(), 1.8666667, 1e-6);

    const GIFPlan still(3, 3, 1, 15);
    ASSERT_EQ(still.times, std::vector<double>{3});
    EXPECT_NEAR(still.interval, 1.0 / 15, 1e-12);

    for (double bad : {0.0, -2.0, std::nan("")}) EXPECT_EQ(GIFPlan(0, 2, bad, 15), plain) << bad;
    // The last time never reaches the end of the range, where there may be no frame.
    const GIFPlan short_(0, 0.05, 1, 100);
    EXPECT_LE(short_.times.back(), 0.049 + 1e-12);

    EXPECT_EQ(GIFPlan::outputSize({1920, 1080}, 960), (Size{960, 540}));
    EXPECT_EQ(GIFPlan::outputSize({640, 480}, 960), (Size{640, 480}));
    EXPECT_EQ(GIFPlan::outputSize({0, 0}, 960), (Size{0, 0}));
    EXPECT_EQ(GIFPlan::outputSize({3000, 1}, 960), (Size{960, 1}));
}

TEST(OrderedFrameSink, FoldsFailedFramesIntoTheirNeighboursAndKeepsTheOrder) {
    std::vector<std::pair<std::string, double>> out;
    auto collect = [&](std::string f, double delay) { out.emplace_back(std::move(f), delay); };
    {
        OrderedFrameSink<std::string> sink(0.1, collect);
        sink.receive(std::nullopt, 0);
        sink.receive(std::nullopt, 1);
        sink.receive(std::string("two"), 2);
        sink.receive(std::string("three"), 3);
        sink.receive(std::nullopt, 4);
        EXPECT_TRUE(sink.finish());
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].first, "two");
        EXPECT_NEAR(out[0].second, 0.3, 1e-12);
        EXPECT_EQ(out[1].first, "three");
        EXPECT_NEAR(out[1].second, 0.2, 1e-12);
    }
    out.clear();
    {
        OrderedFrameSink<std::string> sink(0.1, collect);
        sink.receive(std::string("2"), 2);
        sink.receive(std::string("0"), 0);
        EXPECT_TRUE(out.empty()) << "0 waits for its delay, 2 for its turn";
        sink.receive(std::string("1"), 1);
        sink.receive(std::string("1 again"), 1);
        sink.receive(std::string("0 again"), 0);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].first, "0");
        EXPECT_EQ(out[1].first, "1");
        EXPECT_EQ(sink.next(), 3);
        EXPECT_TRUE(sink.finish());
        EXPECT_EQ(out.back().first, "2");
        EXPECT_FALSE(sink.finish());
    }
    out.clear();
    OrderedFrameSink<std::string> none(0.1, collect);
    none.receive(std::nullopt, 0);
    EXPECT_FALSE(none.finish()) << "every frame failed: nothing to write";
    EXPECT_TRUE(out.empty());
}

TEST(GIFResize, SizesAndNames) {
    EXPECT_EQ(GIFResize::size({333, 201}, 50, std::nullopt), (Size{167, 101}));
    EXPECT_EQ(GIFResize::size({480, 270}, std::nullopt, 2000), (Size{480, 270})) << "never enlarged";
    EXPECT_EQ(GIFResize::size({480, 270}, 50, 0), (Size{1, 1})) << "a width wins and counts as at least 1";
    EXPECT_EQ(GIFResize::size({200, 100}, 0, std::nullopt), (Size{2, 1}));
    EXPECT_EQ(GIFResize::size({200, 100}, 150, std::nullopt), (Size{200, 100}));
    EXPECT_EQ(GIFResize::size({1, 1}, 25, std::nullopt), (Size{1, 1}));
    EXPECT_TRUE(GIFResize::isUnchanged({1, 1}, GIFResize::size({1, 1}, 25, std::nullopt)));
    EXPECT_EQ(GIFResize::size({0, 10}, 50, std::nullopt), (Size{0, 10}));

    std::set<std::string> taken;
    auto exists = [&](const Url& u) { return taken.count(u.lastPathComponent()) > 0; };
    const Url photo = Url::fileURL("/pictures/photo.gif");
    EXPECT_EQ(GIFResize::copyURL(photo, exists).path(), "/pictures/photo_resized.gif");
    taken.insert("photo_resized.gif");
    EXPECT_EQ(GIFResize::copyURL(photo, exists).lastPathComponent(), "photo_resized 2.gif");
    taken.insert("photo_resized 2.gif");
    EXPECT_EQ(GIFResize::copyURL(photo, exists).lastPathComponent(), "photo_resized 3.gif");
    EXPECT_EQ(GIFResize::copyURL(Url::fileURL("/p/anim"), exists).lastPathComponent(), "anim_resized.gif");
}
