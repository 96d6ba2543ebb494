// A card's face as the dock builds it, read back from its widgets and from offscreen renders at
// points whose colour only one layout can give.
#include <QMenu>

#include "BriskletCapture/Library/Cards/CardContent.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CardsFixture.h"

using namespace capture;
using namespace capture::app;

namespace {

class CardContentTest : public test::CardsTest {
protected:
    CardContent* faceOf(const MediaItem& item) {
        CardHost* host = quick->host(item.id);
        EXPECT_NE(host, nullptr);
        auto* face = host ? qobject_cast<CardContent*>(host->rootView()) : nullptr;
        EXPECT_NE(face, nullptr);
        return face;
    }
    QImage render(CardContent* face) { return face->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
    void hover(const MediaItem& item, bool inside) {
        quick->hover(item.id, inside);
        scheduler->advance(0.2);
    }
    static std::vector<std::string> symbolsOf(const std::vector<CardButton*>& buttons) {
        std::vector<std::string> symbols;
        for (CardButton* b : buttons) symbols.push_back(b->symbol());
        return symbols;
    }
    static bool near(QColor a, QColor b, int tolerance = 12) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }
};

}  // namespace

TEST_F(CardContentTest, TheDockIsThirtyTwoThirtyEightOrFortyPointsAndTheCountdownBarSitsAboveIt) {
    const struct {
        double scale;
        int width, height, dock;
    } rows[] = {{0.75, 183, 119, 32}, {1.0, 244, 158, 38}, {1.5, 366, 237, 40}};
    for (const auto& row : rows) {
        prefs.cardScale = row.scale;
        quick = make();
        const MediaItem item = image("scale");
        quick->show(item);
        CardContent* face = faceOf(item);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->size(), QSize(row.width, row.height)) << row.scale;
        EXPECT_DOUBLE_EQ(face->dockHeight(), row.dock) << row.scale;
        const QImage picture = render(face);
        const int previewBottom = int(face->previewHeight());
        // The full countdown bar is the preview's last two rows, in the accent colour; the row
        // below it is the dock's hairline on its material, which the accent never touches.
        EXPECT_TRUE(near(picture.pixelColor(row.width / 2, previewBottom - 1), Theme::accent())) << row.scale;
        EXPECT_FALSE(near(picture.pixelColor(row.width / 2, previewBottom + 2), Theme::accent(), 40)) << row.scale;
        EXPECT_FALSE(near(picture.pixelColor(row.width / 2, previewBottom - 4), Theme::accent(), 40)) << row.scale;
    }
}

TEST_F(CardContentTest, DefaultSlotsShowTwoPillsTheEditAndPinIconsAndTheExtraTextCopyIcon) {
    const MediaItem item = image("defaults");
    quick->show(item);
    CardContent* face = faceOf(item);
    ASSERT_EQ(face->pills().size(), 2u);
    EXPECT_EQ(face->pills()[0]->look(), CardButton::Look::prominentPill);
    EXPECT_EQ(face->pills()[0]->text(), QStringLiteral("복사"));
    EXPECT_EQ(face->pills()[1]->text(), QStringLiteral("저장")) << "an unsaved capture is saved, not opened";
    EXPECT_EQ(face->pills()[1]->symbol(), "square.and.arrow.down");
    EXPECT_EQ(symbolsOf(face->icons()), (std::vector<std::string>{"pencil", "pin", "text.viewfinder"}));
    ASSERT_NE(face->overflowButton(), nullptr);
    EXPECT_EQ(face->overflowButton()->toolTip(), QStringLiteral("더 많은 동작"));

    // The icons stand right of the pills, the overflow button last, all inside the dock.
    const QRectF dock = face->dockRect();
    EXPECT_LT(face->pills()[1]->geometry().right(), face->icons()[0]->geometry().left());
    EXPECT_LT(face->icons()[2]->geometry().right(), face->overflowButton()->geometry().left());
    EXPECT_LE(face->overflowButton()->geometry().right(), face->width() - 7);
    for (CardButton* b : face->icons()) EXPECT_TRUE(dock.contains(QRectF(b->geometry())));

    // Rendered: the icons stand right-aligned, so with copyText docked the first icon's place,
    // the one the extra icon pushed the others into, is bare.
    const QRect extra = face->icons()[0]->geometry();
    const QImage with = render(face);
    prefs.cardSlots.bottomRight = CardAction::copyText;
    quick->refreshPreferences();
    CardContent* docked = faceOf(item);
    EXPECT_EQ(symbolsOf(docked->icons()), (std::vector<std::string>{"pencil", "text.viewfinder"}));
    const QImage without = render(docked);
    int differing = 0;
    for (int y = extra.top(); y <= extra.bottom(); ++y)
        for (int x = extra.left(); x <= extra.right(); ++x)
            if (!near(with.pixelColor(x, y), without.pixelColor(x, y), 20)) ++differing;
    EXPECT_GT(differing, 10) << "the suppressed icon left its place empty";
}

TEST_F(CardContentTest, HintsNameTheHoverKeyAsAPcKeyboardWritesIt) {
    const MediaItem item = image("hints");
    EXPECT_EQ(CardContent::hint(CardAction::pin, item), QStringLiteral("화면에 고정 (Ctrl+P)"));
    EXPECT_EQ(CardContent::hint(CardAction::save, item), QStringLiteral("저장 (Ctrl+S)"));
    EXPECT_EQ(CardContent::hint(CardAction::delete_, item), QStringLiteral("삭제 (Ctrl+Backspace)"));
    EXPECT_EQ(CardContent::hint(CardAction::upload, item), QStringLiteral("업로드 (Ctrl+U)"));
    EXPECT_EQ(CardContent::hint(CardAction::shrink, item), QStringLiteral("용량 줄이기 (Ctrl+O)"));
    EXPECT_EQ(CardContent::hint(CardAction::copyText, item), QStringLiteral("글자 복사"));
    EXPECT_EQ(CardContent::hint(CardAction::none, item), QStringLiteral("없음"));
    quick->show(item);
    CardContent* face = faceOf(item);
    EXPECT_EQ(face->icons()[1]->toolTip(), QStringLiteral("화면에 고정 (Ctrl+P)"));
    EXPECT_EQ(face->icons()[1]->accessibleName(), QStringLiteral("고정"));
}

TEST_F(CardContentTest, HoverShowsTheCornerButtonsAndAProcessingCardDimsAndHidesThem) {
    const MediaItem item = image("corners");
    quick->show(item);
    CardContent* face = faceOf(item);
    EXPECT_FALSE(face->topLeftButton()->isVisibleTo(face));
    hover(item, true);
    ASSERT_TRUE(face->topLeftButton()->isVisibleTo(face));
    EXPECT_TRUE(face->topRightButton()->isVisibleTo(face));
    EXPECT_TRUE(face->pinHoldButton()->isVisibleTo(face));
    EXPECT_EQ(face->topLeftButton()->symbol(), "trash");
    EXPECT_EQ(face->topRightButton()->symbol(), "xmark");
    const QPoint corner = face->topLeftButton()->geometry().center();
    const QPoint open = QPoint(face->width() / 2, 30);  // preview, away from buttons and picture edges
    const QImage idle = render(face);

    // The same card hovered while it processes: no corner buttons, a darker preview.
    const Uuid job = Uuid::random();
    quick->showProcessing(job, "녹화 저장 중", 0.5);
    quick->hover(job, true);
    scheduler->advance(0.2);
    auto* processing = qobject_cast<CardContent*>(quick->host(job)->rootView());
    ASSERT_NE(processing, nullptr);
    EXPECT_FALSE(processing->topLeftButton()->isVisibleTo(processing));
    EXPECT_FALSE(processing->topRightButton()->isVisibleTo(processing));
    EXPECT_FALSE(processing->pinHoldButton()->isVisibleTo(processing));
    const QImage dimmed = render(processing);
    EXPECT_LT(dimmed.pixelColor(open).lightness(), idle.pixelColor(open).lightness() - 20) << "dimmed at 0.45";
    // Where the hovered card shows its trash button, the processing card shows only the dim fill.
    EXPECT_TRUE(near(dimmed.pixelColor(corner), dimmed.pixelColor(open), 6));
    EXPECT_FALSE(near(idle.pixelColor(corner), idle.pixelColor(open), 6));
    // And every action but close is dimmed.
    for (CardButton* b : processing->pills()) EXPECT_FALSE(b->isEnabled());
}

TEST_F(CardContentTest, PinnedOpenKeepsOnlyThePinHoldButtonTintedAndGreysTheBar) {
    const MediaItem item = image("pinned");
    quick->show(item);
    CardContent* face = faceOf(item);
    const QImage before = render(face);
    hover(item, true);
    face->pinHoldButton()->click();
    EXPECT_TRUE(cardOf(item).pinnedOpen);
    hover(item, false);
    EXPECT_FALSE(face->topLeftButton()->isVisibleTo(face));
    EXPECT_FALSE(face->topRightButton()->isVisibleTo(face));
    ASSERT_TRUE(face->pinHoldButton()->isVisibleTo(face));
    EXPECT_EQ(face->pinHoldButton()->symbol(), "pin.fill");
    EXPECT_TRUE(face->pinHoldButton()->isTinted());
    EXPECT_EQ(face->pinHoldButton()->toolTip(), QStringLiteral("자동 닫힘 다시 켜기"));
    EXPECT_EQ(face->pinHoldButton()->accessibleName(), QStringLiteral("유지 해제"));
    // Alone it moves to the far right of the corner row.
    EXPECT_EQ(face->pinHoldButton()->geometry().right(), face->width() - 6 - 1);
    const QImage after = render(face);
    const QPoint bar(face->width() / 2, int(face->previewHeight()) - 1);
    EXPECT_TRUE(near(before.pixelColor(bar), Theme::accent()));
    EXPECT_FALSE(near(after.pixelColor(bar), Theme::accent(), 40)) << "the bar turns grey while pinned open";
}

TEST_F(CardContentTest, TheStateLayerShowsProgressOverFeedbackOverBusy) {
    const MediaItem item = image("states");
    quick->show(item);
    CardContent* face = faceOf(item);
    CardModel& card = cardOf(item);
    // Above the middle: inside the spinner's glass disc and the confirmation's pill, clear of
    // the spinner's arc and of the confirmation's words.
    const QPoint centre(face->width() / 2, int(face->previewHeight() / 2) - 10);
    auto centreColour = [&] {
        card.publish();
        scheduler->advance(0.3);
        return render(face).pixelColor(centre);
    };
    const QColor plain = centreColour();
    card.busy = true;
    const QColor busy = centreColour();
    card.feedback = "복사됨";
    const QColor feedback = centreColour();
    card.busy = false;
    const QColor feedbackAlone = centreColour();
    EXPECT_FALSE(near(plain, busy, 6)) << "the spinner's glass";
    EXPECT_FALSE(near(busy, feedback, 6)) << "feedback replaces the spinner";
    EXPECT_TRUE(near(feedback, feedbackAlone, 3)) << "feedback wins over busy";
    EXPECT_GT(feedback.blue(), feedback.green()) << "the accent-tinted confirmation";
}

TEST_F(CardContentTest, TheOverflowMenuListsEnabledActionsTheRevealEntryAndAlwaysDelete) {
    const MediaItem item = image("overflow");
    quick->show(item);
    CardContent* face = faceOf(item);
    auto titles = [](QMenu& menu) {
        QStringList list;
        for (QAction* a : menu.actions()) list << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return list;
    };
    std::unique_ptr<QMenu> menu = face->overflowMenu();
    EXPECT_EQ(titles(*menu), (QStringList{"용량 줄이기", "글자 복사", "고정", "편집", "파일 관리자에서 보기", "|", "삭제"}))
        << "upload is left out without storage";
    cardOf(item).busy = true;
    menu = face->overflowMenu();
    EXPECT_EQ(titles(*menu), (QStringList{"파일 관리자에서 보기", "|", "삭제"}));
    menu->actions().front()->trigger();
    ASSERT_EQ(revealer->revealed.size(), 1u);
    EXPECT_EQ(revealer->revealed[0], item.url);
}

TEST_F(CardContentTest, AVideoCardHasNoTextCopyIconAndFilmUntilItsPreviewComes) {
    const MediaItem item = video("movie");
    quick->show(item);
    CardContent* face = faceOf(item);
    EXPECT_EQ(symbolsOf(face->icons()), (std::vector<std::string>{"pencil", "pin"}));
    // The duration badge sits in the bottom left corner of the preview on dark glass.
    const QImage picture = render(face);
    const QColor badge = picture.pixelColor(9, int(face->previewHeight()) - 10);
    const QColor open = picture.pixelColor(face->width() - 9, int(face->previewHeight()) - 10);
    EXPECT_LT(badge.lightness(), open.lightness() - 10);
}
