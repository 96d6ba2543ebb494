#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <fstream>
#include <sstream>

#include "BriskletCapture/Shell/NoticePanel.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Diagnostics.h"

using namespace capture;
using namespace capture::app;

namespace {

struct FakeScreens : ScreenLocator {
    QPoint pointer;
    std::vector<ScreenArea> list;
    std::optional<ScreenArea> main;
    QPoint pointerPosition() const override { return pointer; }
    std::vector<ScreenArea> screens() const override { return list; }
    std::optional<ScreenArea> mainScreen() const override { return main; }
};

// A primary display with a top panel, and a smaller second display to its right whose work
// area leaves out a bottom dock.
const ScreenArea kPrimary{{0, 0, 1920, 1080}, {0, 28, 1920, 1052}};
const ScreenArea kSecond{{1920, 0, 1280, 800}, {1920, 0, 1280, 760}};

class NoticePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Theme::setTranslucencyOverride(false);
        screens->list = {kPrimary, kSecond};
        screens->main = kPrimary;
        screens->pointer = {100, 100};
        QObject::connect(&panel, &NoticePanel::windowShown, [this](WId id) {
            // The window must be known before it can appear in a screen grab.
            EXPECT_FALSE(panel.current() && panel.current()->isVisible());
            shown.push_back(id);
        });
        QObject::connect(&panel, &NoticePanel::windowHidden, [this](WId id) { hidden.push_back(id); });
    }
    void TearDown() override { Theme::setTranslucencyOverride(std::nullopt); }

    void advance(double seconds) {
        scheduler->advance(seconds);
        QApplication::processEvents();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::vector<WId> shown, hidden;  // before the panel, which reports to them while it goes
    NoticePanel panel{{clock, scheduler, screens}};
};

std::string readLog() {
    Diagnostics::shared().flush();
    std::ifstream in(AppFolders::logs().path() + "/" + Diagnostics::shared().dayString(Date::systemNow()) +
                     ".log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(NoticePanelTest, SlidesInAtTheTopRightOfThePointersScreen) {
    struct Case {
        QPoint pointer;
        ScreenArea expected;
    } cases[] = {
        {{100, 100}, kPrimary},
        {{2500, 700}, kSecond},
        // Nowhere on a screen (between mismatched displays): the main screen.
        {{2500, 900}, kPrimary},
    };
    for (const auto& c : cases) {
        screens->pointer = c.pointer;
        panel.notify(QStringLiteral("영역 크기를 복사했어요"));
        GlassPanel* window = panel.current();
        ASSERT_NE(window, nullptr);
        const QRect visible = c.expected.visibleFrame;
        const QSize size = window->surfaceGeometry().size();
        const QPoint final(visible.x() + visible.width() - 20 - size.width(), visible.y() + 16);

        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->surfaceGeometry().topLeft(), final - QPoint(0, 8));
        EXPECT_DOUBLE_EQ(window->windowOpacity(), 0.0);
        advance(0.1);
        EXPECT_GT(window->windowOpacity(), 0.5);  // ease-out: more than half way at half time
        EXPECT_LT(window->windowOpacity(), 1.0);
        EXPECT_GT(window->surfaceGeometry().y(), final.y() - 8);
        advance(0.1);
        EXPECT_EQ(window->surfaceGeometry().topLeft(), final) << c.pointer.x();
        EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    }
}

TEST_F(NoticePanelTest, ANewNoticeReplacesTheOldOneAtOnceAndLivesItsOwnTime) {
    panel.notify(QStringLiteral("복사했어요"));
    QPointer<GlassPanel> first = panel.current();
    advance(1.0);
    panel.notify(QStringLiteral("저장했어요"));
    QPointer<GlassPanel> second = panel.current();
    ASSERT_NE(first, second);
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0], shown[0]);
    // Gone without a fade.
    EXPECT_TRUE(!first || !first->isVisible());

    advance(3.6);  // the first one's 4.5 s have passed
    EXPECT_EQ(panel.current(), second.data());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(hidden.size(), 1u);

    advance(0.9);  // the second one's 4.5 s
    EXPECT_EQ(panel.current(), nullptr);
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[1], shown[1]);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());  // fading out
    advance(0.18);
    EXPECT_TRUE(!second || !second->isVisible());
    EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(NoticePanelTest, AClickFadesTheNoticeOutAndCancelsItsDismissal) {
    panel.notify(QStringLiteral("링크를 복사했어요"), QStringLiteral("https://example.com"));
    advance(0.3);
    QPointer<GlassPanel> window = panel.current();
    ASSERT_TRUE(window);
    const QPointF inside = window->surfaceRect().center();
    QMouseEvent press(QEvent::MouseButtonPress, inside, window->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, window->mapToGlobal(inside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    QApplication::sendEvent(window, &release);
    EXPECT_EQ(panel.current(), nullptr);
    EXPECT_EQ(hidden, shown);
    advance(0.09);
    ASSERT_TRUE(window);
    EXPECT_NEAR(window->windowOpacity(), 0.5, 0.05);
    advance(0.09);
    EXPECT_TRUE(!window || !window->isVisible());
    EXPECT_EQ(scheduler->activeTimers(), 0u);

    // A later notice is not cut short by the cancelled dismissal.
    panel.notify(QStringLiteral("다시 복사했어요"));
    advance(4.4);
    EXPECT_NE(panel.current(), nullptr);
}

TEST_F(NoticePanelTest, WithoutAnyScreenNothingIsShownButTheOldNoticeGoesAndTheTitleIsLogged) {
    panel.notify(QStringLiteral("첫 알림"));
    screens->list.clear();
    screens->main.reset();
    panel.notify(QStringLiteral("화면이 없어요 알림"), QStringLiteral("자세한 내용 비밀"));
    EXPECT_EQ(panel.current(), nullptr);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(hidden, shown);
    const std::string log = readLog();
    EXPECT_NE(log.find("[info] [notice] 첫 알림\n"), std::string::npos) << log;
    // The title alone: the detail never reaches the log.
    EXPECT_NE(log.find("[info] [notice] 화면이 없어요 알림\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("비밀"), std::string::npos);
}

TEST(NoticeLook, TheTitleAloneDecides) {
    struct Case {
        const char* title;
        NoticeLook::Kind kind;
    } cases[] = {
        {"캡처 기록을 저장하지 못했어요", NoticeLook::Kind::warning},
        {"녹화를 먼저 종료해 주세요", NoticeLook::Kind::warning},
        {"업로드 실패", NoticeLook::Kind::warning},
        {"이 기능을 아직 쓸 수 없어요.", NoticeLook::Kind::warning},
        {"녹화가 중단됐어요", NoticeLook::Kind::warning},
        {"영역 크기를 복사했어요", NoticeLook::Kind::confirmation},
        {"합칠 이미지를 2~20장 선택해 주세요", NoticeLook::Kind::confirmation},
        {"", NoticeLook::Kind::confirmation},
    };
    for (const auto& c : cases) {
        const NoticeLook look = NoticeLook::forTitle(QString::fromUtf8(c.title));
        EXPECT_EQ(look.kind, c.kind) << c.title;
        EXPECT_STREQ(look.symbol, c.kind == NoticeLook::Kind::warning ? "exclamationmark.triangle.fill"
                                                                      : "checkmark.circle.fill");
        EXPECT_EQ(look.color(), c.kind == NoticeLook::Kind::warning ? Theme::orange() : Theme::accent());
    }
}

TEST(NoticeSize, StaysBetween200And340WideAndCutsTheDetailAfterFourLines) {
    const QString title = QStringLiteral("복사했어요");
    const QSize bare = NoticePanel::contentSize(title, std::nullopt);
    EXPECT_EQ(bare.width(), 200);
    EXPECT_EQ(NoticePanel::contentSize(title, QString()), bare);  // an empty detail is no detail

    const QString sentence = QStringLiteral("파일을 저장할 폴더에 쓸 수 있는지 확인해 주세요. ");
    const QSize one = NoticePanel::contentSize(title, QStringLiteral("한 줄"));
    const QSize ten = NoticePanel::contentSize(title, sentence.repeated(10));
    const QSize twenty = NoticePanel::contentSize(title, sentence.repeated(20));
    EXPECT_EQ(one.width(), 200);
    EXPECT_GT(one.height(), bare.height());
    EXPECT_EQ(ten.width(), 340);
    EXPECT_GT(ten.height(), one.height());
    EXPECT_EQ(twenty, ten);  // both cut at four lines

    // The title has no line limit.
    const QSize longTitle = NoticePanel::contentSize(sentence.repeated(6), std::nullopt);
    EXPECT_EQ(longTitle.width(), 340);
    EXPECT_GT(longTitle.height(), ten.height() - one.height());
}
