// The countdown with a hand-driven clock: the seconds it shows, the one answer it gives, and
// where its square goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include "BriskletCapture/Recording/Chrome/RecordingCountdown.h"
#include "ChromeScreens.h"

using namespace capture;
using namespace capture::app;

namespace {

class Countdown : public ::testing::Test {
protected:
    void TearDown() override {
        countdown.reset();
        QApplication::processEvents();
    }

    void start(int seconds) {
        countdown->run(seconds, Rect(100, 100, 500, 300), [this](bool start) { answers.push_back(start); });
    }

    void press(int key) {
        ASSERT_NE(countdown->panel(), nullptr);
        QWindow* window = countdown->panel()->windowHandle();
        ASSERT_NE(window, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window, &down);
    }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<RecordingScreens> screens = std::make_shared<RecordingScreens>(test::twoScreens());
    std::unique_ptr<RecordingCountdown> countdown = std::make_unique<RecordingCountdown>(scheduler, screens);
    std::vector<bool> answers;
};

}  // namespace

TEST_F(Countdown, NoSecondsStartsAtOnceAndShowsNothing) {
    for (int seconds : {0, -2}) {
        answers.clear();
        start(seconds);
        EXPECT_EQ(answers, std::vector<bool>{true});
        EXPECT_EQ(countdown->panel(), nullptr);
        EXPECT_EQ(scheduler->activeTimers(), 0u);
    }
}

TEST_F(Countdown, ThreeSecondsShowEachNumberForASecondThenStartAfterTheSettle) {
    start(3);
    ASSERT_NE(countdown->panel(), nullptr);
    EXPECT_TRUE(countdown->panel()->canTakeKey());
    EXPECT_EQ(countdown->panel()->level(), RecordingPanel::floatingLevel);
    EXPECT_EQ(countdown->shownValue(), 3);
    scheduler->advance(1);
    EXPECT_EQ(countdown->shownValue(), 2);
    scheduler->advance(1);
    EXPECT_EQ(countdown->shownValue(), 1);
    scheduler->advance(1);
    // The panel is gone, the answer waits for the settle.
    EXPECT_EQ(countdown->shownValue(), std::nullopt);
    EXPECT_TRUE(answers.empty());
    scheduler->advance(0.11);
    EXPECT_TRUE(answers.empty());
    scheduler->advance(0.02);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(countdown->panel(), nullptr);
    scheduler->advance(10);
    EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST_F(Countdown, EscapeAnswersFalseExactlyOnceAndOtherKeysGoOn) {
    start(5);
    scheduler->advance(1);
    press(Qt::Key_A);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(countdown->shownValue(), 4);
    press(Qt::Key_Escape);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(countdown->panel(), nullptr);
    scheduler->advance(10);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(Countdown, CancellingDuringTheCountOrTheSettleNeverAnswers) {
    struct Case {
        const char* name;
        double before;
    };
    for (const Case& c : {Case{"during the count", 1.5}, Case{"during the settle", 2.05}}) {
        SCOPED_TRACE(c.name);
        answers.clear();
        start(2);
        scheduler->advance(c.before);
        countdown->cancel();
        EXPECT_EQ(countdown->panel(), nullptr);
        scheduler->advance(10);
        EXPECT_TRUE(answers.empty());
    }
    countdown->cancel();  // with nothing running
}

TEST_F(Countdown, ASecondRunReplacesTheFirstWithoutItsAnswer) {
    std::vector<int> first;
    countdown->run(2, Rect(100, 100, 500, 300), [&](bool) { first.push_back(1); });
    scheduler->advance(1);
    start(1);
    EXPECT_EQ(countdown->shownValue(), 1);
    scheduler->advance(5);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST_F(Countdown, TheSquareGrowsWithTheAreaWithinLimitsAndStaysOnTheScreenOfItsCentre) {
    struct Case {
        Rect area;
        double side;
    };
    for (const Case& c : {Case{Rect(0, 0, 100, 600), 110}, Case{Rect(0, 0, 500, 300), 180},
                          Case{Rect(0, 0, 1000, 800), 200}}) {
        EXPECT_DOUBLE_EQ(RecordingCountdown::side(c.area), c.side);
    }
    const auto frames = screens->frames();
    // Centred on the area, which lies well inside the main screen.
    EXPECT_EQ(RecordingCountdown::square(Rect(100, 100, 500, 300), frames), Rect(260, 160, 180, 180));
    // An area in the second screen's top-right corner: its square is moved fully onto that screen.
    const Rect corner = RecordingCountdown::square(Rect(1700, 720, 120, 100), frames);
    EXPECT_TRUE(frames[1].contains(corner)) << corner.minX() << "," << corner.minY();
    EXPECT_EQ(corner, Rect(1690, 690, 110, 110));
    // No screen holds the centre: left where it is.
    EXPECT_EQ(RecordingCountdown::square(Rect(5000, 5000, 500, 300), frames), Rect(5160, 5060, 180, 180));

    start(3);
    EXPECT_EQ(countdown->panel()->frame(), Rect(260, 160, 180, 180));
}
