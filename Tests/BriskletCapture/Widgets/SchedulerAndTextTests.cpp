#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "Platform/Qt/QtScheduler.h"
#include "BriskletCapture/Widgets/TextLines.h"
#include "BriskletCapture/Widgets/Theme.h"

using namespace capture::app;

namespace {
void runEventsFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}
}  // namespace

TEST(QtScheduler, FiresOnceRepeatsAndCancels) {
    capture::platform::QtScheduler scheduler;
    int once = 0, repeated = 0, cancelled = 0;
    auto a = scheduler.schedule(0.005, [&] { ++once; });
    auto b = scheduler.scheduleRepeating(0.005, [&] { ++repeated; });
    auto c = scheduler.schedule(0.005, [&] { ++cancelled; });
    c->cancel();
    runEventsFor(80);
    EXPECT_EQ(once, 1);
    EXPECT_GE(repeated, 3);
    EXPECT_EQ(cancelled, 0);
    b->cancel();
    const int stoppedAt = repeated;
    runEventsFor(30);
    EXPECT_EQ(repeated, stoppedAt);
    a->cancel();  // after it fired: harmless
    b->cancel();
}

TEST(TextLines, WrapsAndCutsWithAnEllipsis) {
    const QFont font = Theme::systemFont(13);
    const QFontMetricsF fm(font);
    const qreal width = fm.horizontalAdvance(QStringLiteral("가나다라마바사 아자차카")) + 1;

    EXPECT_EQ(TextLines::wrap(QStringLiteral("짧은 글"), font, width),
              QStringList{QStringLiteral("짧은 글")});
    EXPECT_EQ(TextLines::wrap(QStringLiteral("첫 줄\n둘째 줄"), font, width),
              (QStringList{QStringLiteral("첫 줄"), QStringLiteral("둘째 줄")}));
    EXPECT_TRUE(TextLines::wrap(QString(), font, width).isEmpty());

    const QString longText = QStringLiteral("가나다라마바사 아자차카 ").repeated(8);
    const QStringList all = TextLines::wrap(longText, font, width);
    EXPECT_GE(all.size(), 8);
    const QStringList cut = TextLines::wrap(longText, font, width, 3);
    ASSERT_EQ(cut.size(), 3);
    EXPECT_EQ(cut[0], all[0]);
    EXPECT_TRUE(cut[2].endsWith(QStringLiteral("…")));
    for (const QString& line : cut) EXPECT_LE(fm.horizontalAdvance(line), width + 0.5);
    // A limit the text stays within changes nothing.
    EXPECT_EQ(TextLines::wrap(longText, font, width, 100), all);
    // A word wider than the line is broken inside.
    const QStringList word = TextLines::wrap(QStringLiteral("가").repeated(40), font, width);
    EXPECT_GT(word.size(), 1);
}
