// A card's new files: the smaller copy the card then stands for, the export copies of the radial
// menu, and the menu's items. Files are real; the work runs when the test drains it.
#include <QImage>
#include <filesystem>

#include "CaptureCore/Shared/ByteCountFormat.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CardsFixture.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

namespace {

class CardCopiesTest : public test::CardsTest {
protected:
    static int64_t bytes(const Url& file) { return int64_t(fs::file_size(file.path())); }
    static QStringList titles(const std::vector<RadialMenu::Item>& items) {
        QStringList list;
        for (const auto& i : items) list << i.title;
        return list;
    }
    // Runs radial item `title` of the card.
    void runItem(const MediaItem& item, const QString& title) {
        for (const auto& entry : quick->radialItems(item, cardOf(item)))
            if (entry.title == title) return entry.run();
        ADD_FAILURE() << "no item " << title.toStdString();
    }
};

}  // namespace

TEST_F(CardCopiesTest, ShrinkingHoldsTheCardBusyThenMakesItStandForTheSmallerCopy) {
    const MediaItem item = image("Screen 1", QSize(400, 300));
    quick->show(item);
    quick->perform(CardAction::shrink, cardOf(item));
    EXPECT_TRUE(cardOf(item).busy);
    scheduler->advance(prefs.cardLifetime + 5.0);
    ASSERT_NE(quick->card(item.id), nullptr) << "a busy card does not expire";

    thumbnailsAsked.clear();  // the original's retries
    finishWork();
    CardModel& card = cardOf(item);
    EXPECT_FALSE(card.busy);
    ASSERT_TRUE(card.item);
    const std::string name = card.item->url.lastPathComponent();
    EXPECT_TRUE(name == "Screen 1 작게.heic" || name == "Screen 1 작게.jpg") << name;
    EXPECT_EQ(card.item->url.deletingLastPathComponent(), item.url.deletingLastPathComponent()) << "beside the file";
    EXPECT_NE(card.item->id, item.id);
    EXPECT_EQ(card.item->pixelSize, item.pixelSize);
    EXPECT_TRUE(fileExists(item.url.path())) << "the original stays";
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].url, card.item->url);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "용량을 줄였어요|" + ByteCountFormat::file(bytes(item.url)) + " → " +
                              ByteCountFormat::file(bytes(card.item->url)));
    EXPECT_EQ(thumbnailsAsked, std::vector<Url>{card.item->url}) << "the preview reloads from the copy";

    // A second shrink shrinks the copy and names it after the copy.
    quick->perform(CardAction::shrink, card);
    finishWork();
    EXPECT_NE(cardOf(item).item->url.lastPathComponent().find("Screen 1 작게 작게"), std::string::npos);
}

TEST_F(CardCopiesTest, AFailedShrinkKeepsTheCardsItemAndSaysSo) {
    const MediaItem item = image("gone");
    quick->show(item);
    fs::remove(item.url.path());
    quick->perform(CardAction::shrink, cardOf(item));
    finishWork();
    EXPECT_EQ(cardOf(item).item->url, item.url);
    EXPECT_FALSE(cardOf(item).busy);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("용량을 줄이지 못했어요|", 0), 0u) << notices[0];
    EXPECT_GT(notices[0].size(), std::string("용량을 줄이지 못했어요|").size()) << "with the reason";
    EXPECT_TRUE(recorded.empty());
}

TEST_F(CardCopiesTest, ImageCardsOfferEightRadialItemsAndOtherKindsThree) {
    const MediaItem picture = image("pic");
    const MediaItem movie = video("mov");
    quick->show(picture);
    quick->show(movie);
    EXPECT_EQ(titles(quick->radialItems(picture, cardOf(picture))),
              (QStringList{"JPG", "WebP", "PDF", "1MB 이하", "배경", "주석", "고정", "글자"}));
    EXPECT_EQ(titles(quick->radialItems(movie, cardOf(movie))), (QStringList{"편집", "파일 관리자", "복사"}));
    runItem(movie, "편집");
    EXPECT_EQ(edited, std::vector<Url>{movie.url}) << "a movie opens in the video editor";
    runItem(movie, "파일 관리자");
    EXPECT_EQ(revealer->revealed, std::vector<Url>{movie.url});
}

TEST_F(CardCopiesTest, ExportsLandInTheCaptureFolderAreRecordedAndRevealed) {
    const MediaItem item = image("Shot", QSize(120, 80));
    quick->show(item);
    const struct {
        const char* title;
        const char* file;
    } rows[] = {{"JPG", "Shot.jpg"}, {"WebP", "Shot.webp"}, {"PDF", "Shot.pdf"}, {"JPG", "Shot_2.jpg"}};
    for (const auto& row : rows) {
        recorded.clear();
        revealer->revealed.clear();
        runItem(item, QString::fromUtf8(row.title));
        finishWork();
        const Url expected = Url::fileURL(exports.file(row.file));
        EXPECT_TRUE(fileExists(expected.path())) << row.file;
        ASSERT_EQ(recorded.size(), 1u) << row.file;
        EXPECT_EQ(recorded[0].url, expected);
        EXPECT_EQ(recorded[0].kind, MediaItem::Kind::image) << "a PDF too";
        EXPECT_FALSE(recorded[0].pixelSize) << "an export has no pixel size of its own";
        EXPECT_EQ(revealer->revealed, std::vector<Url>{expected});
    }
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), AppSound::save), 4);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(cardOf(item).item->url == item.url) << "the card is not involved";
}

TEST_F(CardCopiesTest, ABackdropExportWithTheTransparentStyleDrawsTheGradient) {
    ASSERT_EQ(prefs.windowBackdrop.style, WindowBackdrop::Style::transparent);
    const MediaItem item = image("Shot", QSize(60, 40));
    quick->show(item);
    runItem(item, "배경");
    finishWork();
    const QImage drawn(QString::fromStdString(exports.file("Shot 배경.png")));
    ASSERT_FALSE(drawn.isNull());
    EXPECT_GT(drawn.width(), 60) << "the padding around the image";
    const QColor corner = drawn.pixelColor(drawn.width() / 2, 2);
    EXPECT_EQ(corner.alpha(), 255) << "a gradient, not the transparent style";
    EXPECT_NE(drawn.pixelColor(drawn.width() / 2, 2), drawn.pixelColor(drawn.width() / 2, drawn.height() - 3))
        << "it changes from top to bottom";
}

TEST_F(CardCopiesTest, AFitExportStaysUnderTheBudget) {
    const MediaItem item = image("Big", QSize(1600, 1000));
    quick->show(item);
    runItem(item, "1MB 이하");
    finishWork();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(deletingPathExtension(recorded[0].url.lastPathComponent()), "Big 작게");
    EXPECT_LE(bytes(recorded[0].url), 1'000'000);
}

TEST_F(CardCopiesTest, AnUnresolvableFolderSaysSoAndABackedOutChoiceSaysNothing) {
    const MediaItem item = image("Shot");
    quick->show(item);
    folder.error = std::make_exception_ptr(std::runtime_error("폴더를 쓸 수 없어요"));
    runItem(item, "JPG");
    finishWork();
    EXPECT_EQ(notices, std::vector<std::string>{"내보내지 못했어요|폴더를 쓸 수 없어요"});
    folder.error = std::make_exception_ptr(CancellationError());
    runItem(item, "JPG");
    finishWork();
    folder.error = nullptr;
    folder.mustChoose = folder.backsOut = true;
    runItem(item, "JPG");
    finishWork();
    EXPECT_EQ(folder.asks(), 1);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(background->pending(), 0u) << "nothing was started";
}

TEST_F(CardCopiesTest, TheExportFolderIsFoundOnTheBackgroundAndOnlyItsDialogRunsOnTheMainActor) {
    const MediaItem item = image("Shot");
    quick->show(item);
    folder.mustChoose = true;
    runItem(item, "JPG");
    EXPECT_EQ(folder.finds(), 0) << "nothing of the folder is asked on the main thread";
    EXPECT_EQ(background->drain(), 1u);
    EXPECT_EQ(folder.finds(), 1);
    EXPECT_EQ(folder.asks(), 0) << "the dialog waits for the main actor";
    EXPECT_EQ(mainActor->drain(), 1u);
    EXPECT_EQ(folder.asks(), 1);
    EXPECT_FALSE(fileExists(exports.file("Shot.jpg"))) << "the export itself goes back to the background";
    finishWork();
    EXPECT_TRUE(fileExists(exports.file("Shot.jpg")));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].url, Url::fileURL(exports.file("Shot.jpg")));
}

TEST_F(CardCopiesTest, AnExportStillFinishesAfterItsCardClosed) {
    const MediaItem item = image("Shot");
    quick->show(item);
    runItem(item, "WebP");
    quick->close(item.id);
    finishWork();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_TRUE(fileExists(exports.file("Shot.webp")));
}

TEST_F(CardCopiesTest, TheRadialMenuOpensOnlyForACardWithAnItemAndStaysOnScreen) {
    quick->showProcessing(Uuid::random(), "녹화 저장 중", 0.3);
    quick->beginRadial(quick->cards().front()->id, QPoint(800, 500));
    EXPECT_EQ(quick->radial(), nullptr) << "a processing card has no file";

    const MediaItem item = image("edge");
    quick->show(item);
    quick->beginRadial(item.id, QPoint(50, 500));
    ASSERT_NE(quick->radial(), nullptr);
    ASSERT_NE(quick->radial()->panel(), nullptr);
    EXPECT_EQ(quick->radial()->panel()->geometry().center().x() + 1, 152)
        << "pushed 12 points inside the screen: centre 50 → 152";
}

TEST_F(CardCopiesTest, ANewRadialMenuEndsAnOpenOneWithoutRunningItAndFreesItsCard) {
    const MediaItem first = image("first");
    const MediaItem second = image("second");
    quick->show(first);
    quick->show(second);
    quick->beginRadial(first.id, QPoint(800, 500));
    quick->beginRadial(second.id, QPoint(900, 500));
    ASSERT_NE(quick->radial(), nullptr);
    EXPECT_EQ(quick->radial()->center(), QPoint(900, 500));
    EXPECT_EQ(background->pending(), 0u) << "the first menu ran nothing";
    scheduler->advance(prefs.cardLifetime + 1.0);
    EXPECT_EQ(quick->card(first.id), nullptr) << "the first card counts down again";
    EXPECT_NE(quick->card(second.id), nullptr) << "the open menu still holds its card";
}
