// The recording bar over its model: the state it shows and the actions its buttons run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>

#include "BriskletCapture/Recording/Chrome/RecordingBar.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/Theme.h"

using namespace capture;
using namespace capture::app;

TEST(RecordingBar, ANewModelShowsTheRecordingStateAndPausingSwitchesDotSymbolAndHelp) {
    RecordingBarModel model;
    RecordingBar bar(&model);
    EXPECT_EQ(bar.time()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(bar.time()->textFormat(), Qt::PlainText);
    const QColor red(255, 59, 48);
    struct State {
        bool paused;
        QColor dot;
        const char* symbol;
        const char* help;
        const char* dotLabel;
    };
    const State states[] = {
        {false, red, "pause.fill", "녹화 일시정지", "녹화 중"},
        {true, Theme::orange(&bar), "play.fill", "녹화 재개", "일시정지됨"},
        {false, red, "pause.fill", "녹화 일시정지", "녹화 중"},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.paused);
        model.setPaused(s.paused);
        EXPECT_EQ(bar.dotColor(), s.dot);
        EXPECT_EQ(bar.dot()->accessibleName(), QString::fromUtf8(s.dotLabel));
        EXPECT_EQ(bar.buttons()[0]->symbol(), s.symbol);
        EXPECT_EQ(bar.buttons()[0]->toolTip(), QString::fromUtf8(s.help));
        EXPECT_EQ(bar.buttons()[0]->accessibleName(), QString::fromUtf8(s.help));
    }
    // The buttons do nothing until the controller sets the actions.
    for (HoverPillButton* button : bar.buttons()) button->click();
}

TEST(RecordingBar, EachButtonRunsItsActionAndOnlyStopIsRed) {
    RecordingBarModel model;
    std::vector<std::string> ran;
    model.togglePause = [&] { ran.push_back("pause"); };
    model.restart = [&] { ran.push_back("restart"); };
    model.deleteRecording = [&] { ran.push_back("delete"); };
    model.stop = [&] { ran.push_back("stop"); };
    RecordingBar bar(&model);
    const char* symbols[] = {"pause.fill", "arrow.counterclockwise", "trash", "stop.fill"};
    const char* helps[] = {"녹화 일시정지", "다시 시작", "녹화 삭제", "녹화 정지"};
    for (size_t i = 0; i < 4; ++i) {
        HoverPillButton* button = bar.buttons()[i];
        EXPECT_EQ(button->symbol(), symbols[i]);
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(helps[i]));
        EXPECT_EQ(button->size(), RecordingBar::buttonSize);
        button->click();
        EXPECT_EQ(button->labelColor() == QColor(255, 59, 48), i == 3) << i;
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"pause", "restart", "delete", "stop"}));
}

TEST(RecordingBar, TheTimeKeepsItsMinimumWidthSoTheButtonsStayWhileItTicks) {
    RecordingBarModel model;
    RecordingBar bar(&model);
    bar.show();
    auto buttonX = [&] {
        QApplication::processEvents();
        bar.adjustSize();
        QApplication::processEvents();
        return bar.buttons()[0]->mapTo(&bar, QPoint(0, 0)).x();
    };
    const int resting = buttonX();
    EXPECT_GE(bar.time()->width(), RecordingBar::timeMinimumWidth);
    model.setElapsed(QStringLiteral("00:07"));
    EXPECT_EQ(bar.time()->text(), QStringLiteral("00:07"));
    EXPECT_EQ(buttonX(), resting);
    const int narrowWidth = bar.sizeHint().width();
    model.setElapsed(QStringLiteral("1234:56:78:90"));
    EXPECT_GT(buttonX(), resting);
    EXPECT_GT(bar.sizeHint().width(), narrowWidth);
}
