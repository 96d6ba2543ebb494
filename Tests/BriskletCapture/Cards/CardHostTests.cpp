// The pointer on a card: presses, drags, double clicks and two-finger scrolls sent to the real
// host of a real card, with global positions and event times set by the test.
#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include "BriskletCapture/Library/Cards/CardContent.h"
#include "BriskletCapture/Widgets/Appearance.h"
#include "CardsFixture.h"
#include "Support/AppearanceProbe.h"

using namespace capture;
using namespace capture::app;

namespace {

// Far enough from the screen edges that the radial menu stands centred on it.
constexpr QPointF kDown(1700, 800);

class CardHostTest : public test::CardsTest {
protected:
    void SetUp() override {
        CardsTest::SetUp();
        item = image("card");
        quick->show(item);
        host = quick->host(item.id);
        ASSERT_NE(host, nullptr);
        settle();
        slot = host->pos();
        host->runDrag = [this](QDrag& drag, Qt::DropActions offered) {
            drags.push_back({drag.mimeData()->urls(), offered, drag.pixmap().deviceIndependentSize(), drag.hotSpot()});
            drag.deleteLater();
            return dropAction;
        };
    }
    // Until the card rests in its slot (its arrangement finished) and queued calls have run.
    void settle() {
        QElapsedTimer timer;
        timer.start();
        do QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        while (host && host->motion && timer.elapsed() < 3000);
        QCoreApplication::processEvents();
    }

    void mouse(QObject* target, QEvent::Type type, QPointF global, double seconds,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(10, 10), global, Qt::LeftButton, held, modifiers);
        event.setTimestamp(ulong(seconds * 1000));
        QCoreApplication::sendEvent(target, &event);
    }
    void press(double seconds = 1, Qt::KeyboardModifiers m = Qt::NoModifier, QObject* target = nullptr) {
        mouse(target ? target : host, QEvent::MouseButtonPress, kDown, seconds, m);
    }
    void drag(QPointF by, double seconds, Qt::KeyboardModifiers m = Qt::NoModifier, QObject* target = nullptr) {
        mouse(target ? target : host, QEvent::MouseMove, kDown + by, seconds, m);
    }
    void release(QPointF by, double seconds, Qt::KeyboardModifiers m = Qt::NoModifier, QObject* target = nullptr) {
        mouse(target ? target : host, QEvent::MouseButtonRelease, kDown + by, seconds, m);
    }
    void scroll(QPoint pixels, Qt::ScrollPhase phase, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWheelEvent event(QPointF(10, 10), kDown, pixels, QPoint(0, 0), Qt::NoButton, m, phase, false);
        QCoreApplication::sendEvent(host, &event);
    }

    struct Drag {
        QList<QUrl> urls;
        Qt::DropActions actions;
        QSizeF picture;
        QPoint hotSpot;
    };
    MediaItem item;
    QPointer<CardHost> host;
    QPoint slot;
    Qt::DropAction dropAction = Qt::CopyAction;
    std::vector<Drag> drags;
};

}  // namespace

TEST_F(CardHostTest, SixPointsOutwardSwipeTheCardWhichFollowsWithATilt) {
    press();
    drag({5, 0}, 1.05);
    EXPECT_EQ(host->outcome(), CardGesture::Outcome::none) << "5 points decide nothing yet";
    drag({6, 0}, 1.1);
    EXPECT_EQ(host->outcome(), CardGesture::Outcome::swipe);
    drag({40, 3}, 1.2);
    EXPECT_EQ(host->pos(), slot + QPoint(40, 0)) << "only sideways, towards the edge";
    EXPECT_DOUBLE_EQ(host->rotation, 40 * 0.03) << "clockwise on the right edge";
    drag({-20, 0}, 1.3);
    EXPECT_EQ(host->pos(), slot) << "never inwards past its slot";
    EXPECT_DOUBLE_EQ(host->rotation, 0);
    release({-20, 0}, 1.35);
    EXPECT_NE(quick->card(item.id), nullptr) << "released at distance 0: it slides back";
}

TEST_F(CardHostTest, OnTheLeftEdgeEverySignFlips) {
    prefs.cardOnLeft = true;
    press();
    drag({-10, 0}, 1.1);
    EXPECT_EQ(host->outcome(), CardGesture::Outcome::swipe);
    EXPECT_EQ(host->pos(), slot - QPoint(10, 0));
    EXPECT_DOUBLE_EQ(host->rotation, -10 * 0.03) << "counter-clockwise";
    release({-10, 0}, 1.2);
    press(2);
    drag({30, 0}, 2.1);
    EXPECT_EQ(drags.size(), 1u) << "30 points to the right drag the file out";
}

TEST_F(CardHostTest, ReleasingASwipeDismissesByDistanceOrBySpeed) {
    const struct {
        double distance, dragSeconds;
        bool dismissed;
    } rows[] = {{50, 0.125, true} /* 400 pt/s */, {50, 0.5, false} /* 100 pt/s */, {81, 5, true}};
    for (const auto& row : rows) {
        quick = make();
        item = image("swipe");
        quick->show(item);
        host = quick->host(item.id);
        settle();
        press(1);
        drag({row.distance, 0}, 1 + row.dragSeconds);
        EXPECT_DOUBLE_EQ(host->velocity(), row.distance / row.dragSeconds);
        release({row.distance, 0}, 1 + row.dragSeconds);
        EXPECT_EQ(quick->card(item.id) == nullptr, row.dismissed) << row.distance << " in " << row.dragSeconds;
        if (!row.dismissed) {
            EXPECT_DOUBLE_EQ(host->rotation, 0) << "sliding back ends the tilt";
        }
    }
}

TEST_F(CardHostTest, ThirtyPointsInwardDragTheFileOutAsACopyAndADropRemovesTheCard) {
    // A wide preview: the drag picture stretches it over the whole 120 × 75 at 0.8 opacity.
    ImageBuffer wide(300, 60);
    wide.fill(PixelBGRA{200, 40, 10, 255});
    cardOf(item).thumbnail = Image(std::move(wide));
    press();
    drag({-30, 0}, 1.1);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(item.url.path()))});
    EXPECT_EQ(drags[0].actions, Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(drags[0].picture, QSizeF(120, 75));
    EXPECT_EQ(drags[0].hotSpot, QPoint(60, 37)) << "centred on the pointer";
    const QImage picture = host->lastDragImage().toImage().convertToFormat(QImage::Format_ARGB32);
    for (QPoint at : {QPoint(1, 1), QPoint(picture.width() / 2, picture.height() / 2),
                      QPoint(picture.width() - 2, picture.height() - 2)}) {
        const QColor c = picture.pixelColor(at);
        EXPECT_NEAR(c.alpha(), 204, 2) << at.x() << "," << at.y();
        EXPECT_NEAR(c.red(), 10, 3);
        EXPECT_NEAR(c.blue(), 200, 3);
    }
    drag({-60, 0}, 1.2);
    EXPECT_EQ(drags.size(), 1u) << "one drag per press";
    settle();
    EXPECT_EQ(quick->card(item.id), nullptr) << "dropped";
    ASSERT_EQ(quick->closedHistory().size(), 1u) << "an unsaved file stays for a reopen";
    EXPECT_EQ(quick->closedHistory()[0].url, item.url);
}

TEST_F(CardHostTest, ARefusedDropLeavesTheCardAndWithoutCardDragTheGestureIsReclassified) {
    dropAction = Qt::IgnoreAction;
    press();
    drag({0, -30}, 1.1);  // 30 points up
    ASSERT_EQ(drags.size(), 1u);
    settle();
    EXPECT_NE(quick->card(item.id), nullptr);

    prefs.cardDrag = false;
    press(2);
    drag({-30, 0}, 2.1);
    EXPECT_EQ(host->outcome(), CardGesture::Outcome::none);
    EXPECT_EQ(drags.size(), 1u);
    drag({8, 0}, 2.2);
    EXPECT_EQ(host->outcome(), CardGesture::Outcome::swipe) << "tested again from the same press point";
}

TEST_F(CardHostTest, ADragThatStartsOnAButtonSwipesWithoutPressingIt) {
    auto* face = qobject_cast<CardContent*>(host->rootView());
    CardButton* copy = face->pills()[0];
    press(1, Qt::NoModifier, copy);
    EXPECT_TRUE(copy->isDown()) << "a plain press still reaches the button";
    drag({20, 0}, 1.1, Qt::NoModifier, copy);
    EXPECT_EQ(host->outcome(), CardGesture::Outcome::swipe);
    EXPECT_FALSE(copy->isDown());
    release({20, 0}, 1.2, Qt::NoModifier, copy);
    EXPECT_TRUE(pasteboard.writes == 0) << "the swipe copied nothing";
}

TEST_F(CardHostTest, AnAltDragOverSixPointsOpensTheRadialMenuAtThePressPoint) {
    press(1, Qt::AltModifier);
    drag({6, 0}, 1.1, Qt::AltModifier);
    EXPECT_EQ(quick->radial(), nullptr) << "exactly 6 points open nothing";
    drag({6.01, 0}, 1.2, Qt::AltModifier);
    ASSERT_NE(quick->radial(), nullptr);
    EXPECT_EQ(quick->radial()->center(), kDown.toPoint());
    EXPECT_EQ(quick->radial()->items().size(), 8u);
    EXPECT_EQ(host->pos(), slot) << "the card does not move";
    // Hold on: the card cannot expire while the menu is open.
    scheduler->advance(60);
    EXPECT_NE(quick->card(item.id), nullptr);

    // A release in the dead zone runs nothing, but the menu goes and the card counts down again.
    release({10, 10}, 1.3, Qt::AltModifier);
    EXPECT_EQ(quick->radial(), nullptr);
    EXPECT_TRUE(edited.empty());
    EXPECT_EQ(background->pending(), 0u);
    scheduler->advance(prefs.cardLifetime + 1.0);
    EXPECT_EQ(quick->card(item.id), nullptr);
}

TEST_F(CardHostTest, ReleasingOverASliceRunsItAfterTheMenuHasClosed) {
    bool menuGoneFirst = false;
    bus.openEditor = [&](const std::vector<Url>& files) {
        menuGoneFirst = quick->radial() == nullptr;
        edited.push_back(files.at(0));
    };
    press(1, Qt::AltModifier);
    drag({20, 0}, 1.1, Qt::AltModifier);
    ASSERT_NE(quick->radial(), nullptr);
    // Slice 5 of 8 ("주석") lies down and to the left: 225° clockwise from straight up.
    const QPointF towardsEdit(-45, 45);
    drag(towardsEdit, 1.2, Qt::AltModifier);
    EXPECT_EQ(quick->radial()->model().selected(), 5);
    release(towardsEdit, 1.3, Qt::AltModifier);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], item.url);
    EXPECT_TRUE(menuGoneFirst) << "done runs before the item";
}

TEST_F(CardHostTest, AShiftDragOpensTheRadialMenuWhereTheWindowManagerTakesAltDrags) {
    // Shift + drag reaches the card under window managers that move windows on Alt + drag.
    press(1, Qt::ShiftModifier);
    drag({20, 0}, 1.1, Qt::ShiftModifier);
    ASSERT_NE(quick->radial(), nullptr);
    EXPECT_EQ(quick->radial()->center(), kDown.toPoint());
    EXPECT_EQ(host->pos(), slot) << "no swipe";
    EXPECT_TRUE(drags.empty()) << "no file drag";
    release({20, 0}, 1.2, Qt::ShiftModifier);
    EXPECT_EQ(quick->radial(), nullptr);

    // A Shift press on a button is the menu's too: the button is never pressed.
    auto* face = qobject_cast<CardContent*>(host->rootView());
    CardButton* copy = face->pills()[0];
    press(2, Qt::ShiftModifier, copy);
    EXPECT_FALSE(copy->isDown());
    release({0, 0}, 2.1, Qt::ShiftModifier, copy);
    EXPECT_EQ(pasteboard.writes, 0);
}

TEST_F(CardHostTest, TheRadialMenuGoesWithItsCardAndRunsNothing) {
    press(1, Qt::AltModifier);
    drag({20, 0}, 1.1, Qt::AltModifier);
    ASSERT_NE(quick->radial(), nullptr);
    // Slice 5 ("주석") under the pointer when the card goes.
    drag({-45, 45}, 1.2, Qt::AltModifier);
    ASSERT_EQ(quick->radial()->model().selected(), 5);
    quick->close(item.id);
    EXPECT_EQ(quick->card(item.id), nullptr);
    EXPECT_EQ(quick->radial(), nullptr) << "no ring is left for a card that is gone";
    if (host) release({-45, 45}, 1.3, Qt::AltModifier);
    EXPECT_TRUE(edited.empty()) << "nothing of the gone card runs";
}

TEST_F(CardHostTest, AnAltClickDoesNothingAndNeverPressesTheButtonUnderIt) {
    auto* face = qobject_cast<CardContent*>(host->rootView());
    CardButton* copy = face->pills()[0];
    press(1, Qt::AltModifier, copy);
    EXPECT_FALSE(copy->isDown());
    release({0, 0}, 1.1, Qt::AltModifier, copy);
    EXPECT_EQ(quick->radial(), nullptr);
    EXPECT_EQ(pasteboard.writes, 0);
    EXPECT_NE(quick->card(item.id), nullptr);
}

TEST_F(CardHostTest, ADoubleClickEditsOnce) {
    press(1);
    release({0, 0}, 1.05);
    mouse(host, QEvent::MouseButtonDblClick, kDown, 1.1);
    release({0, 0}, 1.15);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], item.url);
}

TEST_F(CardHostTest, ATwoFingerSwipeStartsPastFourPointsSideways) {
    const struct {
        double sensitivity;
        QPoint delta;  // sent three times
        bool swipes;
    } rows[] = {
        {1.0, QPoint(-1, 0), false},  // -3 in all: under 4
        {1.5, QPoint(-1, 0), true},   // 4.5 scaled
        {1.5, QPoint(-1, -1), true},  // 4.5 against 3: sideways enough
        {1.0, QPoint(-2, -2), false}, // as much down as sideways
    };
    for (const auto& row : rows) {
        prefs.cardSwipeSensitivity = row.sensitivity;
        scroll(QPoint(0, 0), Qt::ScrollBegin);
        for (int i = 0; i < 3; ++i) scroll(row.delta, Qt::ScrollUpdate);
        EXPECT_EQ(host->scrolling(), row.swipes) << row.sensitivity << " " << row.delta.x() << "," << row.delta.y();
        if (row.swipes) {
            EXPECT_EQ(host->pos().x(), slot.x() + int(std::lround(-3 * row.delta.x() * row.sensitivity)));
        }
        scroll(QPoint(0, 0), Qt::ScrollEnd);
        settle();
    }
    EXPECT_NE(quick->card(item.id), nullptr);
}

TEST_F(CardHostTest, ATwoFingerSwipeDismissesOnlyByDistance) {
    const struct {
        int distance;
        bool dismissed;
    } rows[] = {{70, false}, {90, true}};
    for (const auto& row : rows) {
        quick = make();
        item = image("scroll");
        quick->show(item);
        host = quick->host(item.id);
        settle();
        scroll(QPoint(0, 0), Qt::ScrollBegin);
        scroll(QPoint(-row.distance, 0), Qt::ScrollUpdate);
        scroll(QPoint(0, 0), Qt::ScrollEnd);
        EXPECT_EQ(quick->card(item.id) == nullptr, row.dismissed) << row.distance;
    }
}

TEST_F(CardHostTest, WheelsModifiersMomentumAndTheSwitchLeaveTheCardAlone) {
    auto sideways = [&](Qt::KeyboardModifiers m, Qt::ScrollPhase phase, QPoint pixels) {
        QWheelEvent event(QPointF(10, 10), kDown, pixels, QPoint(-120, 0), Qt::NoButton, m, phase, false);
        QCoreApplication::sendEvent(host, &event);
    };
    sideways(Qt::NoModifier, Qt::NoScrollPhase, QPoint(0, 0));       // a classic wheel: no pixels
    sideways(Qt::ShiftModifier, Qt::ScrollUpdate, QPoint(-90, 0));   // a modifier held
    sideways(Qt::NoModifier, Qt::ScrollMomentum, QPoint(-90, 0));    // the fingers are off
    prefs.cardSwipe = false;
    sideways(Qt::NoModifier, Qt::ScrollUpdate, QPoint(-90, 0));
    EXPECT_FALSE(host->scrolling());
    EXPECT_EQ(host->pos(), slot);
}

TEST_F(CardHostTest, APhaselessScrollAsX11SendsItEndsAfterAPause) {
    scroll(QPoint(-50, 0), Qt::NoScrollPhase);
    scroll(QPoint(-45, 0), Qt::NoScrollPhase);
    EXPECT_TRUE(host->scrolling());
    EXPECT_NE(quick->card(item.id), nullptr);
    scheduler->advance(0.25);
    EXPECT_FALSE(host->scrolling());
    EXPECT_EQ(quick->card(item.id), nullptr) << "95 points: dismissed once the fingers rest";
}

namespace {
class CardAppearanceTest : public test::CardsTest {};
}  // namespace

// A card shown while the look changes repaints as one shown in the new look.
TEST_F(CardAppearanceTest, AnOpenCardRestylesAtOnceWhenTheLookChanges) {
    namespace probe = test::AppearanceProbe;
    app::Appearance::apply(app::AppearanceMode::light);
    const MediaItem first = image("first");
    quick->show(first);
    app::Appearance::apply(app::AppearanceMode::dark);
    const MediaItem second = image("second");
    quick->show(second);
    QPointer<CardHost> open = quick->host(first.id), fresh = quick->host(second.id);
    ASSERT_TRUE(open && fresh);
    QElapsedTimer timer;
    timer.start();
    while ((open->motion || fresh->motion) && timer.elapsed() < 3000) QCoreApplication::processEvents();
    ASSERT_EQ(open->size(), fresh->size());
    const QImage seen = probe::render(open), expected = probe::render(fresh);
    EXPECT_EQ(probe::faint(open, seen, 3.0), "");
    const probe::Difference d = probe::difference(seen, expected, probe::labels(open), probe::labels(fresh));
    EXPECT_EQ(d.pixels, 0) << "first under " << probe::widgetAt(open, d.first);
    app::Appearance::apply(app::AppearanceMode::light);
}
