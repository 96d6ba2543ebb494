// The card's mouse rules, badge and hover bar, and the card widget on a real model.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include "BriskletCapture/Library/History/HistoryCardMouse.h"
#include "BriskletCapture/Library/History/HistoryCardView.h"
#include "HistoryPanelFixture.h"

using namespace capture;
using namespace capture::app;
using Modifier = HistorySelection::Modifier;

namespace {

struct MouseScript : ::testing::Test {
    HistoryCardMouse mouse;
    bool selected = false;
    std::vector<Modifier> clicks;
    int doubleClicks = 0;
    int drags = 0;
    void SetUp() override {
        mouse.onClick = [this](Modifier m) { clicks.push_back(m); };
        mouse.onDoubleClick = [this] { ++doubleClicks; };
        mouse.isSelected = [this] { return selected; };
        mouse.dragFiles = [this] {
            ++drags;
            MediaItem item;
            return std::vector<MediaItem>{item, item};
        };
    }
};

TEST_F(MouseScript, APressOnAnUnselectedCardSelectsAtOnce) {
    mouse.press({10, 10}, 1, false, false);
    EXPECT_EQ(clicks, (std::vector<Modifier>{Modifier::none}));
    mouse.release();
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(MouseScript, ControlWinsOverShiftAndBothActOnPress) {
    mouse.press({0, 0}, 1, true, true);
    mouse.release();
    mouse.press({0, 0}, 1, false, true);
    EXPECT_EQ(clicks, (std::vector<Modifier>{Modifier::command, Modifier::shift}));
}

TEST_F(MouseScript, APressOnASelectedCardWaitsForTheReleaseAndASmallMoveIsStillAClick) {
    selected = true;
    mouse.press({10, 10}, 1, false, false);
    EXPECT_TRUE(clicks.empty()) << "the multiple selection is kept while pressed";
    EXPECT_TRUE(mouse.drag({14, 10}).empty()) << "4 points is no drag";
    mouse.release();
    EXPECT_EQ(clicks, (std::vector<Modifier>{Modifier::none}));
}

TEST_F(MouseScript, DraggingPastFourPointsCarriesTheSelectionAndDropsTheHeldClick) {
    selected = true;
    mouse.press({10, 10}, 1, false, false);
    EXPECT_EQ(mouse.drag({13, 13.2}).size(), 2u) << "3² + 3.2² > 16";
    EXPECT_EQ(drags, 1);
    EXPECT_TRUE(mouse.drag({40, 40}).empty()) << "one drag per press";
    mouse.release();
    EXPECT_TRUE(clicks.empty()) << "the selection survived the drag";
}

TEST_F(MouseScript, ADoubleClickOpensAndNeverStartsADrag) {
    mouse.press({0, 0}, 2, false, false);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_TRUE(mouse.drag({50, 50}).empty());
    EXPECT_EQ(drags, 0);
}

TEST_F(MouseScript, TheContextMenuSelectsAnUnselectedCardFirst) {
    mouse.contextMenu();
    EXPECT_EQ(clicks, (std::vector<Modifier>{Modifier::none}));
    selected = true;
    mouse.contextMenu();
    EXPECT_EQ(clicks.size(), 1u);
}

TEST(HistoryCard, FanOffsetsStopAfterTheFifthPicture) {
    std::vector<double> offsets;
    for (size_t i = 0; i < 6; ++i) offsets.push_back(HistoryCardMouse::fanOffset(i));
    EXPECT_EQ(offsets, (std::vector<double>{0, 6, 12, 18, 24, 24}));
}

TEST(HistoryCard, BadgeTable) {
    struct Case {
        MediaItem::Kind kind;
        std::optional<double> duration;
        std::optional<std::string> badge;
    };
    const Case cases[] = {
        {MediaItem::Kind::video, 59.5, "1:00"},
        {MediaItem::Kind::video, 65.4, "1:05"},
        {MediaItem::Kind::video, 3600, "60:00"},
        {MediaItem::Kind::video, 0.4, "0:00"},
        {MediaItem::Kind::video, std::nullopt, "동영상"},
        {MediaItem::Kind::video, std::numeric_limits<double>::infinity(), "동영상"},
        {MediaItem::Kind::gif, 3.0, "GIF"},
        {MediaItem::Kind::image, std::nullopt, std::nullopt},
        {MediaItem::Kind::text, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        MediaItem item;
        item.kind = c.kind;
        item.duration = c.duration;
        EXPECT_EQ(HistoryCardView::badgeText(item), c.badge) << c.duration.value_or(-1);
    }
}

TEST(HistoryCard, TheHoverBarPinsOnlyImages) {
    auto labels = [](MediaItem::Kind kind) {
        std::vector<std::string> out;
        for (const auto& a : HistoryCardView::quickActions(kind)) out.push_back(a.label);
        return out;
    };
    EXPECT_EQ(labels(MediaItem::Kind::image),
              (std::vector<std::string>{"복사", "편집", "화면에 고정", "카드로 복원 (Ctrl+R)", "삭제"}));
    for (auto kind : {MediaItem::Kind::video, MediaItem::Kind::gif, MediaItem::Kind::text})
        EXPECT_EQ(labels(kind), (std::vector<std::string>{"복사", "편집", "카드로 복원 (Ctrl+R)", "삭제"}));
}

struct HistoryCardWidgetTest : test::HistoryPanelTest {
    std::shared_ptr<HistoryPanelModel> model;
    std::vector<HistoryRecord> records;
    void SetUp() override {
        HistoryPanelTest::SetUp();
        for (int i = 0; i < 3; ++i)
            records.insert(records.begin(), add("card " + std::to_string(i) + ".png", 300 - i));
        model = makeModel();
        model->setExpanded(true);
    }
    std::unique_ptr<HistoryCardView> card(const HistoryRecord& record) {
        auto view = std::make_unique<HistoryCardView>(
            model, MediaThumbnail::Services{library->thumbnailFolder(), &memory, nullptr, background});
        view->setRecord(record, {150, 94});
        view->show();
        return view;
    }
    static void press(QWidget* w, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool release = true) {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(20, 20), w->mapToGlobal(QPointF(20, 20)),
                         Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(w, &down);
        if (!release) return;
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(20, 20), w->mapToGlobal(QPointF(20, 20)),
                       Qt::LeftButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(w, &up);
    }
};

TEST_F(HistoryCardWidgetTest, PressOnASelectedCardOfAMultipleSelectionKeepsItUntilRelease) {
    auto a = card(records[0]), b = card(records[1]);
    press(a->thumbnailArea());
    press(b->thumbnailArea(), Qt::ControlModifier);
    ASSERT_EQ(model->selection().selected.size(), 2u);
    press(a->thumbnailArea(), Qt::NoModifier, false);
    EXPECT_EQ(model->selection().selected.size(), 2u) << "held back while pressed";
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(a->thumbnailArea(), &up);
    EXPECT_EQ(model->selection().selected, std::unordered_set<Uuid>{records[0].id()});
}

TEST_F(HistoryCardWidgetTest, ARightClickSelectsTheCardAndTheMenuFollowsTheEntries) {
    auto a = card(records[0]);
    press(card(records[1])->thumbnailArea());
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            a->thumbnailArea()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(a->thumbnailArea(), &event);
    EXPECT_EQ(model->selection().selected, std::unordered_set<Uuid>{records[0].id()});
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();

    std::unique_ptr<QMenu> menu(a->buildMenu(nullptr));
    std::vector<std::string> items;
    for (QAction* action : menu->actions())
        items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"파일 관리자에서 보기", "복사", "캡처 카드 다시 열기",
                                               "화면에 고정", "글자 복사", "편집", "-", "삭제"}));
}

TEST_F(HistoryCardWidgetTest, AMissingFileShowsNoHoverBarAndADoubleClickOpensNothing) {
    auto a = card(records[0]);
    lose({records[0]});
    a->refresh();
    EXPECT_EQ(a->ageText(), "파일 없음");
    EXPECT_EQ(a->thumbnailArea()->accessibleName().toStdString(), "card 2.png, 파일 없음");
    a->setHovered(true);
    EXPECT_FALSE(a->hoverBar()->isVisible());
    a->mouse().press({1, 1}, 2, false, false);
    EXPECT_TRUE(edited.empty());
    EXPECT_EQ(model->notice(), "파일 없음");

    auto b = card(records[1]);
    EXPECT_EQ(b->ageText(), "4분 전");
    b->setHovered(true);
    ASSERT_TRUE(b->hoverBar()->isVisible());
    const auto buttons = b->hoverBar()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 5);
    buttons[0]->click();  // copy this card alone
    EXPECT_EQ(clipboardFiles(), (std::vector<std::string>{records[1].item.url.path()}));
    b->mouse().press({1, 1}, 2, false, false);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].id, records[1].id());
}

}  // namespace

namespace {

TEST_F(HistoryCardWidgetTest, TheHoverLookEasesInAndTheBarGoesWhenItHasFadedOut) {
    auto a = card(records[0]);
    a->setHovered(true);
    EXPECT_TRUE(a->hoverBar()->isVisible());
    EXPECT_LT(a->hoverAmount(), 0.01);
    scheduler->advance(0.07);
    EXPECT_GT(a->hoverAmount(), 0.3);
    EXPECT_LT(a->hoverAmount(), 1.0);
    scheduler->advance(0.08);
    EXPECT_DOUBLE_EQ(a->hoverAmount(), 1.0);
    a->setHovered(false);
    EXPECT_TRUE(a->hoverBar()->isVisible()) << "still fading out";
    scheduler->advance(0.15);
    EXPECT_FALSE(a->hoverBar()->isVisible());
    EXPECT_EQ(a->hoverAmount(), 0.0);
}

}  // namespace

TEST(HistoryCard, ANameTooLongForTheCardGivesUpItsStartAndKeepsTheTimeThatTellsCapturesApart) {
    const QFontMetrics metrics(QApplication::font());
    struct Case {
        QString name;
        int width;
        QString shownEnd;  // what the shown text ends with
        bool whole;
    } cases[] = {
        {QStringLiteral("브리스클릿 캡처 2026-12-27 09.30.07.png"), 130, QStringLiteral("09.30.07.png"),
         false},
        {QStringLiteral("브리스클릿 캡처 2026-12-27 09.30.08.png"), 130, QStringLiteral("09.30.08.png"),
         false},
        {QStringLiteral("a.png"), 130, QStringLiteral("a.png"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString shown = HistoryCardView::shownName(c.name, metrics, c.width);
        EXPECT_TRUE(shown.endsWith(c.shownEnd)) << shown.toStdString();
        EXPECT_EQ(shown == c.name, c.whole) << shown.toStdString();
    }
}
