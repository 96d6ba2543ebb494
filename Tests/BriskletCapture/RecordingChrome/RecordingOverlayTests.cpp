// The area overlay over two made-up screens: gestures from synthetic mouse events, the drawing
// read back from images, and what the window system is left to show without a compositor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include "BriskletCapture/Recording/Chrome/RecordingOverlay.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "ChromeScreens.h"

using namespace capture;
using namespace capture::app;
using capture::test::mouse;

namespace {

struct Report {
    Rect rect;
    bool final;
};

class OverlayOnTwoScreens : public ::testing::Test {
protected:
    void SetUp() override { Theme::setTranslucencyOverride(true); }
    void TearDown() override {
        overlay.reset();
        Theme::setTranslucencyOverride(std::nullopt);
        QApplication::processEvents();
    }

    void make(Rect area, RecordingOverlay::Mode mode = RecordingOverlay::Mode::region,
              std::optional<std::string> label = std::nullopt) {
        overlay = std::make_unique<RecordingOverlay>(area, mode, std::move(label), screens);
        overlay->onAreaChange = [this](const Rect& r, bool final) { reports.push_back({r, final}); };
        overlay->show();
        ASSERT_EQ(overlay->panels().size(), 2u);
    }

    // The view of the screen holding `p` (the main screen for points outside both).
    QWidget* viewAt(Point p) {
        const auto frames = screens->frames();
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].contains(p)) return overlay->panels()[i]->content();
        return overlay->panels()[0]->content();
    }

    // Press at `from`, drag through `path`, release at the last point; all sent to the view under
    // the press, as the window system keeps a gesture in the window where it began.
    void gesture(Point from, std::vector<Point> path) {
        QWidget* view = viewAt(from);
        mouse(view, QEvent::MouseButtonPress, *screens, from);
        for (const Point& p : path) mouse(view, QEvent::MouseMove, *screens, p);
        mouse(view, QEvent::MouseButtonRelease, *screens, path.empty() ? from : path.back());
    }

    std::shared_ptr<RecordingScreens> screens = std::make_shared<RecordingScreens>(test::twoScreens());
    std::unique_ptr<RecordingOverlay> overlay;
    std::vector<Report> reports;
};

}  // namespace

TEST_F(OverlayOnTwoScreens, EachScreenGetsOneOverlayPanelOverItsFrame) {
    make(Rect(100, 100, 300, 200));
    const auto frames = screens->frames();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(overlay->panels()[i]->frame(), frames[i]);
        EXPECT_EQ(overlay->panels()[i]->level(), RecordingPanel::overlayLevel);
        EXPECT_TRUE(overlay->panels()[i]->isVisible());
        EXPECT_FALSE(overlay->panels()[i]->ignoresMouseEvents());
    }
    EXPECT_EQ(overlay->windowNumbers().size(), 2u);
    overlay->setPhase(RecordingOverlay::Phase::recording);
    for (RecordingPanel* panel : overlay->panels()) EXPECT_TRUE(panel->ignoresMouseEvents());
    overlay->close();
    EXPECT_TRUE(overlay->panels().empty());
}

TEST_F(OverlayOnTwoScreens, ADrawnRectangleEndsAtLeastFiftyPointsKeepingItsTopLeftInsideTheScreens) {
    struct Case {
        const char* name;
        Point anchor, pointer;
        Rect expected;
    };
    const Case cases[] = {
        // 20 × 10 whose top-left corner is (500, 500) in upward coordinates.
        {"small", {500, 500}, {520, 490}, Rect(500, 450, 50, 50)},
        // Drawn from the lower right: the top-left corner is still the one kept.
        {"reversed", {520, 490}, {500, 500}, Rect(500, 450, 50, 50)},
        // Only the width is raised.
        {"wide", {200, 600}, {400, 590}, Rect(200, 550, 200, 50)},
        // Grown past the union's right edge, then pulled back inside it.
        {"at the edge", {1790, 790}, {1798, 780}, Rect(1750, 740, 50, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        make(Rect(100, 100, 300, 200), RecordingOverlay::Mode::window, "터미널");
        gesture(c.anchor, {c.pointer});
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(reports.back().final);
        EXPECT_EQ(reports.back().rect, c.expected);
        EXPECT_EQ(overlay->area, c.expected);
        for (size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_FALSE(reports[i].final);
        // Any edit makes a plain region: the title gives way to the size.
        EXPECT_EQ(overlay->mode, RecordingOverlay::Mode::region);
        EXPECT_FALSE(overlay->label.has_value());
        EXPECT_EQ(overlay->labelText(),
                  QStringLiteral("%1 × %2").arg(int(c.expected.width())).arg(int(c.expected.height())));
    }
}

TEST_F(OverlayOnTwoScreens, DrawingReportsOnlyRectanglesLargerThanFivePointsAndAClickChangesNothing) {
    const Rect area(100, 100, 300, 200);
    make(area, RecordingOverlay::Mode::window, "터미널");
    gesture({600, 600}, {{603, 598}, {605, 605}});
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(overlay->area, area);
    EXPECT_EQ(overlay->mode, RecordingOverlay::Mode::window);
    EXPECT_EQ(overlay->labelText(), QStringLiteral("터미널"));

    gesture({600, 600}, {{605, 594}, {606, 594}});
    ASSERT_EQ(reports.size(), 2u);  // 5 × 6 is not reported; 6 × 6 is, and then the release
    EXPECT_EQ(reports[0].rect, Rect(600, 594, 6, 6));
    EXPECT_FALSE(reports[0].final);
    EXPECT_TRUE(reports[1].final);
}

TEST_F(OverlayOnTwoScreens, ResizingNeverGoesBelowFiftyPoints) {
    struct Case {
        const char* name;
        Point grab, pointer;
        Rect expected;
    };
    const Rect area(100, 100, 300, 200);
    const Case cases[] = {
        {"right edge past the left", {400, 200}, {-500, 200}, Rect(100, 100, 50, 200)},
        {"top edge past the bottom", {250, 300}, {250, -400}, Rect(100, 100, 300, 50)},
        {"lower-left corner past the upper right", {100, 100}, {900, 700}, Rect(350, 250, 50, 50)},
        {"right edge outwards stops at the union", {400, 200}, {5000, 200}, Rect(100, 100, 1700, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        make(area);
        gesture(c.grab, {c.pointer});
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().rect, c.expected);
        EXPECT_TRUE(reports.back().final);
        EXPECT_GE(overlay->area.width(), 50);
        EXPECT_GE(overlay->area.height(), 50);
    }
}

TEST_F(OverlayOnTwoScreens, AMoveStopsAtTheEdgesOfTheScreensUnion) {
    struct Case {
        const char* name;
        Point to;
        Rect expected;
    };
    const Case cases[] = {
        {"within", {300, 250}, Rect(150, 150, 300, 200)},
        {"far up and right", {9000, 9000}, Rect(1500, 600, 300, 200)},
        {"far down and left", {-9000, -9000}, Rect(0, 0, 300, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        make(Rect(100, 100, 300, 200));
        gesture({250, 200}, {{260, 210}, c.to});
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports.back().rect, c.expected);
        EXPECT_TRUE(reports.back().final);
    }
}

TEST_F(OverlayOnTwoScreens, WhileRecordingTheMouseChangesNothing) {
    const Rect area(100, 100, 300, 200);
    make(area);
    overlay->setPhase(RecordingOverlay::Phase::recording);
    gesture({250, 200}, {{600, 600}});
    gesture({700, 700}, {{750, 650}});
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(overlay->area, area);
}

TEST_F(OverlayOnTwoScreens, ACloseFromTheReportLeavesTheGestureHarmless) {
    make(Rect(100, 100, 300, 200));
    overlay->onAreaChange = [this](const Rect&, bool final) {
        if (final) overlay.reset();
    };
    gesture({250, 200}, {{300, 250}});
    EXPECT_EQ(overlay, nullptr);
    QApplication::processEvents();
}

namespace {

int alphaAt(const QImage& image, QPoint p) {
    return qAlpha(image.pixel(p));
}

// Qt points of `r` (global) on panel 0, whose top-left is Qt's (0, 0) and global y = 800 − Qt y.
QPoint qt(double x, double yUp) {
    return QPoint(int(x), int(800 - yUp));
}

}  // namespace

TEST_F(OverlayOnTwoScreens, PreparingDimsOutsideTheAreaAndRecordingShowsOnlyTheBorderWhenNotDimmed) {
    const Rect area(100, 100, 300, 200);  // Qt (100, 500)–(400, 700) on the main screen
    make(area);
    QImage preparing = overlay->renderPanel(0);
    EXPECT_NEAR(alphaAt(preparing, qt(700, 600)), 0.32 * 255, 1);
    EXPECT_EQ(alphaAt(preparing, qt(250, 200)), 0);  // the middle of the area
    // The second screen is dimmed all over: the area is not on it.
    EXPECT_NEAR(alphaAt(overlay->renderPanel(1), QPoint(400, 300)), 0.32 * 255, 1);

    overlay->phase = RecordingOverlay::Phase::recording;
    overlay->refresh();
    EXPECT_NEAR(alphaAt(overlay->renderPanel(0), qt(700, 600)), 0.4 * 255, 1);

    overlay->dimOutside = false;
    overlay->refresh();
    const QImage recording = overlay->renderPanel(0);
    const QRect inside(100, 500, 300, 200);  // Qt pixels of the area
    const QRect band = inside.adjusted(-2, -2, 2, 2);
    int borderPixels = 0;
    for (int y = 0; y < recording.height(); ++y) {
        for (int x = 0; x < recording.width(); ++x) {
            const QRgb c = recording.pixel(x, y);
            if (qAlpha(c) == 0) continue;
            ASSERT_FALSE(inside.contains(x, y)) << x << "," << y;
            ASSERT_TRUE(band.contains(x, y)) << x << "," << y;
            ++borderPixels;
            if (qAlpha(c) > 200) {
                EXPECT_GT(qRed(c), 200);
                EXPECT_LT(qGreen(c), 80);
            }
        }
    }
    // The whole ring of two pixels around the area.
    EXPECT_EQ(borderPixels, band.width() * band.height() - inside.width() * inside.height());
    EXPECT_EQ(alphaAt(overlay->renderPanel(1), QPoint(400, 300)), 0);

    overlay->showBorder = false;
    overlay->refresh();
    EXPECT_EQ(overlay->renderPanel(0), [] {
        QImage clear(1000, 800, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        return clear;
    }());
}

TEST_F(OverlayOnTwoScreens, TheLabelGoesInsideTheAreaWhenItWouldLeaveTheTopOfTheScreen) {
    // A window title in the label; no handles in window mode.
    make(Rect(100, 100, 300, 200), RecordingOverlay::Mode::window, "편집기 — 문서");
    EXPECT_EQ(overlay->labelText(), QStringLiteral("편집기 — 문서"));
    auto labelRows = [&] {
        // Rows near the area's left edge that carry the label's dark box (not the accent border).
        const QImage image = overlay->renderPanel(0);
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb c = image.pixel(110, y);
            if (qAlpha(c) > 150 && qBlue(c) < 60) rows.push_back(y);
        }
        return rows;
    };
    auto above = labelRows();
    ASSERT_FALSE(above.empty());
    EXPECT_LT(above.back(), 500);  // above the area's top edge (Qt y 500)
    EXPECT_GE(above.back(), 480);

    overlay->area = Rect(100, 500, 300, 295);  // top edge 5 points below the screen's top
    overlay->refresh();
    auto inside = labelRows();
    ASSERT_FALSE(inside.empty());
    EXPECT_GT(inside.front(), 5);  // below the top edge (Qt y 5), inside the area
    EXPECT_LT(inside.back(), 50);
}

TEST_F(OverlayOnTwoScreens, WithoutACompositorNoOverlayPixelCoversTheRecordedArea) {
    Theme::setTranslucencyOverride(false);
    const Rect area(100, 100, 300, 200);
    make(area);
    ASSERT_FALSE(overlay->panels()[0]->isTranslucent());
    const QRect inside(100, 500, 300, 200);
    // Preparing: the border inside the edge, the handles and the label, and no dimming.
    const QRegion preparing = overlay->visibleRegion(0);
    EXPECT_FALSE(preparing.isEmpty());
    EXPECT_TRUE(preparing.intersected(inside.adjusted(8, 8, -8, -8)).isEmpty());
    EXPECT_FALSE(preparing.contains(qt(700, 600)));
    EXPECT_EQ(alphaAt(overlay->renderPanel(0), qt(700, 600)), 0);
    // The area is not on the second screen: neither is its label.
    EXPECT_TRUE(overlay->visibleRegion(1).isEmpty());

    overlay->setPhase(RecordingOverlay::Phase::recording);
    const QRegion recording = overlay->visibleRegion(0);
    EXPECT_TRUE(recording.intersected(inside).isEmpty());
    EXPECT_EQ(recording, QRegion(inside.adjusted(-2, -2, 2, 2)).subtracted(QRegion(inside)));
    EXPECT_TRUE(overlay->panels()[0]->isVisible());
    // Nothing on the second screen: its panel is out of the way.
    EXPECT_TRUE(overlay->visibleRegion(1).isEmpty());
    EXPECT_FALSE(overlay->panels()[1]->isVisible());

    overlay->showBorder = false;
    overlay->refresh();
    EXPECT_FALSE(overlay->panels()[0]->isVisible());
    overlay->showBorder = true;
    overlay->refresh();
    EXPECT_TRUE(overlay->panels()[0]->isVisible());
    EXPECT_TRUE(overlay->panels()[0]->ignoresMouseEvents());
}
