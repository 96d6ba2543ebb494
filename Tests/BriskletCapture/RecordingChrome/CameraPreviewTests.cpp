// The camera bubble over made-up screens: where it first appears and where a drop snaps it, what
// it reports, and the picture it paints from the newest frame.
#include <gtest/gtest.h>

#include <QApplication>

#include "BriskletCapture/Recording/Chrome/CameraPreview.h"
#include "ChromeScreens.h"

using namespace capture;
using namespace capture::app;
using capture::test::mouse;

namespace {

Image halves(QColor left, QColor right, int width = 64, int height = 48) {
    ImageBuffer buffer(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor c = x < width / 2 ? left : right;
            buffer.setPixel(x, y, PixelBGRA{uint8_t(c.blue()), uint8_t(c.green()), uint8_t(c.red()), 255});
        }
    return Image(std::move(buffer));
}

class Bubble : public ::testing::Test {
protected:
    void SetUp() override {
        preview.onMove = [this](const Rect& r) { moves.push_back(r); };
    }
    void TearDown() override {
        preview.close();
        QApplication::processEvents();
    }

    void show(const Rect& area, CameraShape shape = CameraShape::rectangle, bool mirror = false) {
        preview.show([this] { return newest; }, &newest, area, shape, CameraSize::medium, mirror);
    }

    Image newest = halves(Qt::red, Qt::blue);
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<RecordingScreens> screens = std::make_shared<RecordingScreens>(test::twoScreens());
    CameraPreview preview{scheduler, screens};
    std::vector<Rect> moves;
};

}  // namespace

TEST_F(Bubble, FirstShowAndShowAfterCloseGoToTheDefaultPlaceAndAShownOneIsCarriedAlong) {
    const Rect area(100, 100, 800, 600);
    show(area);
    const Size size = CameraLayout::size(CameraShape::rectangle, CameraSize::medium, area);
    const Rect expected(CameraLayout::defaultOrigin(size, area), size);
    EXPECT_EQ(preview.frame, expected);
    ASSERT_NE(preview.panel(), nullptr);
    EXPECT_EQ(preview.panel()->frame(), expected);
    EXPECT_FALSE(preview.panel()->canTakeKey());
    EXPECT_EQ(moves, std::vector<Rect>{expected});

    // Shown again for another area: the same relative place there.
    const Rect moved(300, 150, 600, 500);
    show(moved);
    const Size newSize = CameraLayout::size(CameraShape::rectangle, CameraSize::medium, moved);
    const Rect carried(CameraLayout::relocate(expected.origin, expected.size, area, moved, newSize), newSize);
    EXPECT_EQ(preview.frame, carried);
    EXPECT_EQ(moves.back(), carried);

    preview.close();
    EXPECT_EQ(preview.panel(), nullptr);
    show(moved);
    EXPECT_EQ(preview.frame, Rect(CameraLayout::defaultOrigin(newSize, moved), newSize));
}

TEST_F(Bubble, ADropAnywhereSnapsToTheLayoutAndOnlyTheDropReports) {
    const Rect area(100, 100, 800, 600);
    show(area);
    moves.clear();
    QWidget* view = preview.view();
    struct Case {
        const char* name;
        Point travel;
    };
    for (const Case& c : {Case{"near the top-left corner", {-2000, 2000}},
                          Case{"outside every screen", {9000, -9000}}, Case{"a little", {-30, 20}}}) {
        SCOPED_TRACE(c.name);
        moves.clear();
        // Whole points: the window system reports whole pixels.
        const Point from{std::round(preview.frame.midX()), std::round(preview.frame.midY())};
        const Point origin = preview.frame.origin;
        const Point to{from.x + c.travel.x, from.y + c.travel.y};
        mouse(view, QEvent::MouseButtonPress, *screens, from);
        mouse(view, QEvent::MouseMove, *screens, to);
        // Dragging follows the pointer freely and reports nothing.
        EXPECT_EQ(preview.frame.origin, (Point{origin.x + c.travel.x, origin.y + c.travel.y}));
        EXPECT_TRUE(moves.empty());
        mouse(view, QEvent::MouseButtonRelease, *screens, to);
        const Point snapped = CameraLayout::place(Point{origin.x + c.travel.x, origin.y + c.travel.y},
                                                  preview.frame.size, area);
        EXPECT_EQ(preview.frame.origin, snapped);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0], preview.frame);
        EXPECT_TRUE(area.contains(preview.frame));
    }
}

TEST_F(Bubble, UpdateCarriesAShownBubbleAndIgnoresEmptyAreasAndHiddenBubbles) {
    preview.update(Rect(0, 0, 500, 500));
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(preview.panel(), nullptr);

    const Rect area(100, 100, 800, 600);
    show(area);
    moves.clear();
    const Rect before = preview.frame;
    preview.update(Rect(50, 50, 0, 300));
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(preview.frame, before);

    const Rect moved(400, 150, 500, 400);
    preview.update(moved);
    ASSERT_EQ(moves.size(), 1u);
    const Size size = CameraLayout::size(CameraShape::rectangle, CameraSize::medium, moved);
    EXPECT_EQ(preview.frame,
              Rect(CameraLayout::relocate(before.origin, before.size, area, moved, size), size));
    EXPECT_EQ(preview.area(), moved);
}

TEST_F(Bubble, CirclesAreRoundAndTheOtherShapesHaveTwelvePointCorners) {
    for (CameraShape shape : {CameraShape::rectangle, CameraShape::square, CameraShape::circle}) {
        show(Rect(100, 100, 800, 600), shape);
        const double expected =
            shape == CameraShape::circle ? std::min(preview.frame.width(), preview.frame.height()) / 2 : 12;
        EXPECT_DOUBLE_EQ(preview.cornerRadius(), expected) << int(shape);
    }
}

TEST_F(Bubble, ThePictureIsTheNewestFrameTakenThirtyTimesASecondAndMirroredWhenAsked) {
    show(Rect(100, 100, 800, 600));
    EXPECT_EQ(preview.framesTaken(), 1);
    scheduler->advance(CameraPreview::refreshInterval * 3);
    EXPECT_EQ(preview.framesTaken(), 1);  // the same frame is not taken again
    newest = halves(Qt::green, Qt::yellow);
    scheduler->advance(CameraPreview::refreshInterval);
    EXPECT_EQ(preview.framesTaken(), 2);

    auto sideColours = [&] {
        QWidget* view = preview.view();
        QImage shot(view->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        view->render(&shot);
        const int y = shot.height() / 2;
        return std::pair{QColor(shot.pixel(shot.width() / 4, y)),
                         QColor(shot.pixel(shot.width() * 3 / 4, y))};
    };
    auto [left, right] = sideColours();
    EXPECT_EQ(left, QColor(Qt::green));
    EXPECT_EQ(right, QColor(Qt::yellow));

    show(preview.area(), CameraShape::rectangle, true);
    auto [mirroredLeft, mirroredRight] = sideColours();
    EXPECT_EQ(mirroredLeft, QColor(Qt::yellow));
    EXPECT_EQ(mirroredRight, QColor(Qt::green));

    preview.close();
    newest = halves(Qt::red, Qt::red);
    scheduler->advance(1);
    EXPECT_EQ(scheduler->activeTimers(), 0u);
}
