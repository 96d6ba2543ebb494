// The trim timeline: its ruler, where times and handles lie, and the gestures it reports, both
// through its layout and through real mouse events on the widget.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <string>
#include <vector>

#include "BriskletCapture/Video/VideoTimelineView.h"

using namespace capture::app;
using Handle = VideoTimelineLayout::Handle;

namespace {

VideoTimelineLayout layoutOf(double trackWidth, double duration) {
    VideoTimelineLayout l;
    l.width = trackWidth + 2 * VideoTimelineLayout::handleWidth;
    l.duration = duration;
    return l;
}

std::vector<std::string> labels(const VideoTimelineLayout& l) {
    std::vector<std::string> out;
    for (const auto& t : l.rulerTicks()) out.push_back(t.label);
    return out;
}

TEST(VideoTimelineRuler, LabelsFollowTheStepChosenForTheTrack) {
    EXPECT_EQ(layoutOf(700, 90).maximumTicks(), 10);
    EXPECT_EQ(layoutOf(100, 90).maximumTicks(), 2);
    EXPECT_EQ(labels(layoutOf(700, 90)), (std::vector<std::string>{"0s", "10s", "20s", "30s", "40s", "50s", "1:00",
                                                                   "1:10", "1:20", "1:30"}));
    EXPECT_EQ(labels(layoutOf(700, 3)),
              (std::vector<std::string>{"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0"}));
    // Small steps are multiplied, not summed: 0.1 × 30 lands on 3.0 instead of drifting past it.
    EXPECT_EQ(labels(layoutOf(7000, 3)).back(), "3.0");
    EXPECT_TRUE(layoutOf(700, 0).rulerTicks().empty());
    EXPECT_TRUE(layoutOf(700, -1).rulerTicks().empty());
}

TEST(VideoTimelineRuler, TicksSitOnTheTimesAndLateLabelsStayInsideTheView) {
    const VideoTimelineLayout l = layoutOf(700, 90);
    const auto ticks = l.rulerTicks();
    ASSERT_EQ(ticks.size(), 10u);
    EXPECT_DOUBLE_EQ(ticks[0].x, 11);
    EXPECT_DOUBLE_EQ(ticks[0].labelX, 13);
    EXPECT_NEAR(ticks[9].x, 11 + 700 * 90.0 / 90, 1e-9);
    EXPECT_DOUBLE_EQ(ticks[9].labelX, l.width - 28);
    // A view narrower than a label keeps it at the left edge.
    VideoTimelineLayout narrow = layoutOf(1, 5);
    narrow.width = 20;
    for (const auto& t : narrow.rulerTicks()) EXPECT_DOUBLE_EQ(t.labelX, 0);
}

TEST(VideoTimelineRuler, TickLabelsRoundWholeSecondsAndSwitchToMinutes) {
    struct Case {
        double t, step;
        const char* label;
    } cases[] = {{0.25, 0.25, "0.2"}, {0.5, 0.5, "0.5"}, {59.5, 1, "1:00"}, {59.4, 1, "59s"},
                 {60, 10, "1:00"},    {3600, 600, "60:00"}, {2.5, 1, "3s"}};
    for (const Case& c : cases) EXPECT_EQ(VideoTimelineLayout::tickLabel(c.t, c.step), c.label) << c.t;
}

TEST(VideoTimelineLayoutTest, TimesMapOntoTheTrackAndHandlesFlankTheKeptPart) {
    const VideoTimelineLayout l = layoutOf(700, 10);
    EXPECT_DOUBLE_EQ(l.x(0), 11);
    EXPECT_DOUBLE_EQ(l.x(10), 711);
    EXPECT_DOUBLE_EQ(l.time(-50), 0);
    EXPECT_DOUBLE_EQ(l.time(1000), 10);
    EXPECT_DOUBLE_EQ(l.time(361), 5);
    // A full-length trim: the handles fill the two margins.
    EXPECT_DOUBLE_EQ(l.handleRect(Handle::start, 0, 10).x, 0);
    EXPECT_DOUBLE_EQ(l.handleRect(Handle::end, 0, 10).x, 711);
    EXPECT_DOUBLE_EQ(l.handleRect(Handle::end, 0, 10).x + 11, l.width);
    // Presses within 4 points of a handle belong to it; above the strip's ruler band too.
    EXPECT_EQ(l.handleAt(-3, 30, 0, 10), Handle::start);
    EXPECT_EQ(l.handleAt(714, 13, 0, 10), Handle::end);
    EXPECT_EQ(l.handleAt(300, 30, 0, 10), std::nullopt);
    EXPECT_EQ(l.handleAt(5, 5, 0, 10), std::nullopt);
    // Handles squeezed together: the end handle is on top.
    EXPECT_EQ(l.handleAt(l.x(5) + 3.5, 30, 5, 5.1), Handle::end);
    // Without a duration every time is at the track's left end.
    const VideoTimelineLayout empty = layoutOf(700, 0);
    EXPECT_DOUBLE_EQ(empty.x(5), 11);
    EXPECT_DOUBLE_EQ(empty.time(300), 0);
    // The drag label stays 24 from each edge.
    EXPECT_DOUBLE_EQ(l.dragLabelCentre(Handle::start, 0, 10), 24);
    EXPECT_DOUBLE_EQ(l.dragLabelCentre(Handle::end, 0, 10), l.width - 24);
    EXPECT_DOUBLE_EQ(l.dragLabelCentre(Handle::start, 5, 10), l.x(5) - 5.5);
}

struct Reports {
    std::vector<std::pair<double, bool>> scrubs;
    std::vector<std::tuple<Handle, double, bool>> trims;
};

TEST(VideoTimelineDragTest, AHandleDragCountsFromItsOriginAndEndsOnce) {
    const VideoTimelineLayout l = layoutOf(700, 70);  // 10 points per second
    VideoTimelineDrag drag;
    Reports r;
    drag.onScrub = [&](double t, bool e) { r.scrubs.push_back({t, e}); };
    drag.onTrim = [&](Handle h, double t, bool e) { r.trims.push_back({h, t, e}); };
    // The receiver moves the trim with every update; the drag must not add the moves up.
    double start = 20;
    const double startX = l.x(start) - 5;
    drag.press(l, startX, 30, start, 60);
    EXPECT_EQ(drag.activeHandle(), Handle::start);
    start = std::get<1>(r.trims.back());
    drag.move(l, startX + 50, start, 60);
    start = std::get<1>(r.trims.back());
    drag.move(l, startX + 100, start, 60);
    start = std::get<1>(r.trims.back());
    EXPECT_EQ(drag.dragOrigin(), 20);
    drag.release(l, startX + 100, start, 60);
    ASSERT_EQ(r.trims.size(), 4u);
    EXPECT_EQ(r.trims[0], std::make_tuple(Handle::start, 20.0, false));
    EXPECT_EQ(r.trims[1], std::make_tuple(Handle::start, 25.0, false));
    EXPECT_EQ(r.trims[2], std::make_tuple(Handle::start, 30.0, false));
    EXPECT_EQ(r.trims[3], std::make_tuple(Handle::start, 30.0, true));
    EXPECT_TRUE(r.scrubs.empty());
    EXPECT_FALSE(drag.activeHandle());
    EXPECT_FALSE(drag.dragOrigin());
    // A late release or move reports nothing more.
    drag.release(l, startX, 30, 60);
    drag.move(l, startX, 30, 60);
    EXPECT_EQ(r.trims.size(), 4u);

    // The next drag starts again from the trim of its own moment; far left reports below 0.
    r.trims.clear();
    drag.press(l, l.x(60) + 5, 30, 30, 60);
    drag.release(l, l.x(60) + 5 - 2000, 30, 60);
    ASSERT_EQ(r.trims.size(), 2u);
    EXPECT_EQ(r.trims[0], std::make_tuple(Handle::end, 60.0, false));
    EXPECT_EQ(r.trims[1], std::make_tuple(Handle::end, -140.0, true));
}

TEST(VideoTimelineDragTest, AClickScrubsFalseThenTrueAndACancelEndsTheDragOnce) {
    const VideoTimelineLayout l = layoutOf(700, 70);
    VideoTimelineDrag drag;
    Reports r;
    drag.onScrub = [&](double t, bool e) { r.scrubs.push_back({t, e}); };
    drag.onTrim = [&](Handle h, double t, bool e) { r.trims.push_back({h, t, e}); };
    drag.press(l, l.x(35), 40, 0, 70);
    drag.release(l, l.x(35), 0, 70);
    EXPECT_EQ(r.scrubs, (std::vector<std::pair<double, bool>>{{35, false}, {35, true}}));
    EXPECT_TRUE(r.trims.empty());

    r.scrubs.clear();
    drag.press(l, l.x(10), 40, 0, 70);
    drag.move(l, l.x(12), 0, 70);
    drag.cancel(l, 0, 70);
    drag.cancel(l, 0, 70);
    EXPECT_EQ(r.scrubs, (std::vector<std::pair<double, bool>>{{10, false}, {12, false}, {12, true}}));
}

// The widget: real presses, moves and releases.
TEST(VideoTimelineViewTest, MouseGesturesReachTheClosuresAndTheLabelFollowsTheDrag) {
    VideoTimelineView view;
    view.resize(722, 62);
    view.setValues(70, {}, 0, 70, 0);
    Reports r;
    view.onScrub = [&](double t, bool e) { r.scrubs.push_back({t, e}); };
    view.onTrim = [&](Handle h, double t, bool e) {
        r.trims.push_back({h, t, e});
        view.setTrim(h == Handle::start ? std::max(0.0, t) : view.trimStart(), h == Handle::end ? t : view.trimEnd());
    };
    view.show();
    EXPECT_EQ(view.height(), 62);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("타임라인"));

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(361, 40));
    EXPECT_EQ(r.scrubs, (std::vector<std::pair<double, bool>>{{35, false}, {35, true}}));

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(5, 40));
    EXPECT_EQ(view.activeHandle(), Handle::start);
    QTest::mouseMove(&view, QPoint(105, 44));
    EXPECT_EQ(view.dragLabel(), QStringLiteral("00:10.0"));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(105, 44));
    EXPECT_FALSE(view.activeHandle());
    EXPECT_TRUE(view.dragLabel().isEmpty());
    ASSERT_FALSE(r.trims.empty());
    int ended = 0;
    for (const auto& t : r.trims) ended += std::get<2>(t);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(r.trims.back(), std::make_tuple(Handle::start, 10.0, true));
    EXPECT_EQ(r.scrubs.size(), 2u);
}

TEST(VideoTimelineViewTest, DisablingTheViewMidDragEndsTheDrag) {
    VideoTimelineView view;
    view.resize(722, 62);
    view.setValues(70, {QImage(), QImage(20, 12, QImage::Format_ARGB32_Premultiplied)}, 0, 70, 10);
    std::vector<std::pair<double, bool>> scrubs;
    view.onScrub = [&](double t, bool e) { scrubs.push_back({t, e}); };
    view.show();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(111, 40));
    view.setEnabled(false);
    EXPECT_EQ(scrubs, (std::vector<std::pair<double, bool>>{{10, false}, {10, true}}));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 40));
    EXPECT_EQ(scrubs.size(), 2u);
    // Painting with a missing and a present thumbnail.
    view.setEnabled(true);
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.height(), 62);
}

}  // namespace
