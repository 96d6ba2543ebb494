// The card dock as the shell drives it: a manual clock and scheduler decide when cards count down,
// hot keys go through the real GlobalShortcuts over an in-memory backend, the clipboard is a fake,
// the background and main-actor work waits until the test runs it, and the files are real files
// in a private home.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BriskletCapture/Library/Cards/QuickAccess.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Services/UrlOpener.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/FakeCaptureFolder.h"
#include "Support/FakeHotKeyBackend.h"
#include "Support/FakePasteboard.h"
#include "Support/FakeScreenLocator.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

namespace {

struct RecordingOpener : UrlOpener {
    std::vector<QUrl> opened;
    void open(const QUrl& url) override { opened.push_back(url); }
};

struct RecordingRevealer : FileRevealer {
    std::vector<Url> revealed;
    void reveal(const Url& file, std::function<void(bool)> done) override {
        revealed.push_back(file);
        if (done) done(true);
    }
};

struct RecordingPins : PinService {
    std::vector<MediaItem> pinned;
    std::vector<std::pair<Url, Url>> moves;
    void pin(const MediaItem& item, const std::optional<Rect>&) override { pinned.push_back(item); }
    size_t count() const override { return pinned.size(); }
    void closeAll() override { pinned.clear(); }
    void fileMoved(const Url& from, const Url& to) override {
        moves.emplace_back(from, to);
        for (MediaItem& item : pinned)
            if (item.url == from) item.url = to;
    }
};

void processEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Runs the event loop until the animations have brought `value` to `expected`.
template <class T, class F>
T settled(F value, const T& expected, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (value() != expected && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return value();
}

class QuickAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(AppFolders::managedCaptures().path());
        screens->main = ScreenArea{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1050)};
        screens->list = {*screens->main, ScreenArea{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}};
        screens->pointer = QPoint(200, 200);
        keys->setup({});
        bus.notify = [this](const std::string& title, const std::optional<std::string>& detail) {
            notices.push_back(title + "|" + detail.value_or(""));
        };
        bus.fileMoved = [this](const Url& from, const Url& to) { moves.emplace_back(from, to); };
        bus.openEditor = [this](const std::vector<Url>& files) { edited.push_back(files.at(0)); };
        bus.openVideoEditor = [this](const Url& file) { videoEdited.push_back(file); };
        MainActor::setExecutor(mainActor);
        folder.folder = Url::fileURL(saved.path());
        quick = make();
    }
    void TearDown() override {
        quick.reset();
        processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainActor::setExecutor(nullptr);
    }

    // Runs the background work and its answers on the main actor until none is left.
    void finishWork() {
        while (background->drain() + mainActor->drain() > 0) {
        }
    }

    std::shared_ptr<QuickAccess> make(std::shared_ptr<Executor> on = nullptr) {
        QuickAccess::Services services;
        services.bus = &bus;
        services.clock = scheduler->clock();
        services.scheduler = scheduler;
        services.preferences = [this] { return prefs; };
        services.screens = screens;
        services.shortcuts = [this] { return keysAvailable ? keys.get() : nullptr; };
        services.selectionActive = [this] { return selecting; };
        services.reduceMotion = [this] { return reduced; };
        services.pasteboard = &pasteboard;
        services.opener = opener;
        services.revealer = revealer;
        services.captureFolder = folder.steps();
        services.background = on ? on : background;
        services.pins = pins;
        services.play = [this](AppSound::Case sound) { sounds.push_back(sound); };
        services.removeFile = [this](const std::string& path) {
            removed.push_back(path);
            fs::remove(path);
        };
        services.thumbnail = [](const MediaItem&, int, std::function<void(std::optional<Image>)> done) {
            done(std::nullopt);
        };
        return QuickAccess::create(std::move(services));
    }

    // An image file: unsaved (in the managed folder) or saved (in the saved folder).
    MediaItem image(const std::string& name, bool temporary = true) {
        const std::string folder = temporary ? AppFolders::managedCaptures().path() : saved.path();
        const std::string path = folder + "/" + name + ".png";
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(QColor(10, 120, 200));
        EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
        MediaItem item;
        item.id = Uuid::random();
        item.url = Url::fileURL(path);
        item.kind = MediaItem::Kind::image;
        return item;
    }
    MediaItem video(const std::string& name) {
        MediaItem item = image(name);
        item.kind = MediaItem::Kind::video;
        return item;
    }
    CardModel& cardOf(const MediaItem& item) {
        CardModel* c = quick->card(item.id);
        EXPECT_NE(c, nullptr);
        return *c;
    }

    test::ScopedHome home;
    test::TempDir saved;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<test::FakeScreenLocator> screens = std::make_shared<test::FakeScreenLocator>();
    std::shared_ptr<test::FakeHotKeyBackend> backend = std::make_shared<test::FakeHotKeyBackend>();
    std::unique_ptr<GlobalShortcuts> keys = std::make_unique<GlobalShortcuts>(backend);
    bool keysAvailable = true;
    bool selecting = false;
    bool reduced = false;
    test::FakePasteboard pasteboard;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
    std::shared_ptr<RecordingPins> pins = std::make_shared<RecordingPins>();
    test::FakeCaptureFolder folder;
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> mainActor = std::make_shared<ManualExecutor>();
    CapturePreferences prefs;
    AppBus bus;
    std::vector<std::string> notices;
    std::vector<std::pair<Url, Url>> moves;
    std::vector<Url> edited, videoEdited;
    std::vector<AppSound::Case> sounds;
    std::vector<std::string> removed;
    std::shared_ptr<QuickAccess> quick;
};

// MARK: the stack

TEST_F(QuickAccessTest, ASixthCardEvictsTheOldestAtOnceIntoTheClosedHistory) {
    std::vector<MediaItem> items;
    for (int i = 0; i < 6; ++i) {
        items.push_back(image("shot" + std::to_string(i)));
        quick->show(items.back());
    }
    ASSERT_EQ(quick->cards().size(), 5u);
    EXPECT_EQ(quick->cards().front()->id, items[5].id) << "newest first";
    EXPECT_EQ(quick->card(items[0].id), nullptr);
    EXPECT_EQ(quick->host(items[0].id), nullptr) << "its host left without waiting for an animation";
    ASSERT_EQ(quick->closedHistory().size(), 1u);
    EXPECT_EQ(quick->closedHistory()[0].url, items[0].url);
    EXPECT_TRUE(fileExists(items[0].url.path())) << "an evicted card keeps its file for a reopen";
    EXPECT_EQ(quick->cards().back()->title, "캡처");
}

TEST_F(QuickAccessTest, ShowingTheSameItemAgainUpdatesItsCardInPlace) {
    MediaItem first = image("a");
    quick->show(first);
    quick->show(image("b"));
    scheduler->advance(2);
    const double left = cardOf(first).countdown.remaining(scheduler->clock()->now());
    MediaItem changed = first;
    changed.url = image("a2").url;
    quick->show(changed);
    ASSERT_EQ(quick->cards().size(), 2u);
    EXPECT_EQ(quick->cards()[1]->id, first.id) << "it keeps its place";
    EXPECT_EQ(cardOf(first).item->url, changed.url);
    EXPECT_DOUBLE_EQ(cardOf(first).countdown.remaining(scheduler->clock()->now()), left) << "and its countdown";
}

TEST_F(QuickAccessTest, ProcessingCardsClampTheirProgressAndEndWithOrWithoutAResult) {
    const Uuid job = Uuid::random();
    quick->showProcessing(job, "GIF 만드는 중", 1.7);
    ASSERT_NE(quick->card(job), nullptr);
    EXPECT_EQ(*quick->card(job)->progress, 1.0);
    quick->showProcessing(job, "GIF 만드는 중", -0.2);
    EXPECT_EQ(*quick->card(job)->progress, 0.0);
    EXPECT_FALSE(quick->isEnabled(CardAction::copy, *quick->card(job)));
    EXPECT_TRUE(quick->isEnabled(CardAction::close, *quick->card(job)));
    scheduler->advance(30);
    ASSERT_NE(quick->card(job), nullptr) << "a running job holds its card";

    MediaItem gif = image("anim");
    gif.kind = MediaItem::Kind::gif;
    quick->endProcessing(job, gif);
    CardModel* c = quick->card(job);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->title, "GIF");
    EXPECT_FALSE(c->progress);
    EXPECT_DOUBLE_EQ(c->countdown.remaining(scheduler->clock()->now()), 10.0) << "the full lifetime again";

    const Uuid other = Uuid::random();
    quick->showProcessing(other, "변환 중", 0.5);
    quick->endProcessing(other, std::nullopt);
    EXPECT_EQ(quick->card(other), nullptr);
}

TEST_F(QuickAccessTest, ThePanelStandsInTheCornerOfThePointersScreen) {
    screens->pointer = QPoint(2500, 500);  // the second screen
    quick->show(image("a"));
    CardPanel* panel = quick->panel();
    ASSERT_NE(panel, nullptr);
    const CardStackLayout layout;
    // 4 points inside the bottom right corner, sized for five cards.
    EXPECT_EQ(panel->width(), int(layout.panelSize(5).width));
    EXPECT_EQ(panel->height(), int(layout.panelSize(5).height));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    // The slide-in ends at the corner.
    const QRect corner(1920 + 1280 - 4 - panel->width(), 1024 - 4 - panel->height(), panel->width(), panel->height());
    EXPECT_EQ(settled([&] { return panel->geometry(); }, corner), corner);
    CardHost* host = quick->host(quick->cards()[0]->id);
    ASSERT_NE(host, nullptr);
    const QRect slot(16, panel->height() - 16 - 158, 244, 158);
    EXPECT_EQ(settled([&] { return host->geometry(); }, slot), slot);
}

TEST_F(QuickAccessTest, OnTheLeftThePanelStandsInTheLeftCorner) {
    prefs.cardOnLeft = true;
    quick->show(image("a"));
    CardPanel* panel = quick->panel();
    const QPoint corner(4, 1050 - 4 - panel->height());
    EXPECT_EQ(settled([&] { return panel->geometry().topLeft(); }, corner), corner);
}

TEST_F(QuickAccessTest, ReducedMotionFadesInPlaceWhereTheDockOtherwiseSlidesAndRises) {
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "full motion");
        reduced = reduce;
        quick = make();
        quick->show(image("first"));
        CardPanel* panel = quick->panel();
        const QRect corner(1920 - 4 - panel->width(), 1050 - 4 - panel->height(), panel->width(), panel->height());
        // At once: in place under reduced motion, else a panel width and 40 points to the right.
        EXPECT_EQ(panel->geometry(), reduce ? corner : corner.translated(panel->width() + 40, 0));
        EXPECT_EQ(settled([&] { return panel->geometry(); }, corner), corner);

        MediaItem second = image("second");
        quick->show(second);
        CardHost* host = quick->host(second.id);
        const QRect slot(16, panel->height() - 16 - 158 - 168, 244, 158);
        EXPECT_EQ(host->geometry(), reduce ? slot : slot.translated(0, 12)) << "the new card rises 12 points";
        EXPECT_EQ(host->alpha(), 0.0) << "and fades in";
        EXPECT_TRUE(settled([&] { return host->geometry() == slot && host->alpha() == 1.0; }, true));
    }
}

// MARK: closed history and unsaved files

TEST_F(QuickAccessTest, TheClosedHistoryListsAFileOnceAndDeletesOnlyUnreferencedUnsavedFiles) {
    struct Case {
        const char* name;
        bool temporary, inHistory, onClipboard, deleted;
    };
    for (const Case& c : {Case{"unsaved and unreferenced", true, false, false, true},
                          Case{"in the capture history", true, true, false, false},
                          Case{"on the clipboard", true, false, true, false},
                          Case{"saved", false, false, false, false}}) {
        SCOPED_TRACE(c.name);
        quick = make();
        removed.clear();
        MediaItem oldest = image(std::string("oldest ") + c.name, c.temporary);
        quick->isInHistory = [&](const MediaItem& item) { return c.inHistory && item.url == oldest.url; };
        pasteboard.setContent(std::make_unique<QMimeData>());
        if (c.onClipboard) {
            auto content = std::make_unique<QMimeData>();
            content->setUrls({QUrl::fromLocalFile(QString::fromStdString(oldest.url.path()))});
            pasteboard.setContent(std::move(content));
        }
        quick->show(oldest);
        quick->close(oldest.id);
        // The same file closed again is listed once, at the end.
        quick->show(oldest);
        quick->close(oldest.id);
        ASSERT_EQ(quick->closedHistory().size(), 1u);
        for (int i = 0; i < 10; ++i) {
            MediaItem item = image("later" + std::to_string(i));
            quick->show(item);
            quick->close(item.id);
        }
        EXPECT_EQ(quick->closedHistory().size(), 10u);
        EXPECT_TRUE(removed.empty()) << "the clipboard's files are looked up off the main thread";
        finishWork();
        EXPECT_EQ(fileExists(oldest.url.path()), !c.deleted);
        EXPECT_EQ(removed.size(), c.deleted ? 1u : 0u);
    }
}

TEST_F(QuickAccessTest, RestoringSkipsFilesThatAreGoneAndAnswersFalseWhenNoneIsLeft) {
    MediaItem kept = image("kept"), gone = image("gone");
    quick->show(kept);
    quick->close(kept.id);
    quick->show(gone);
    quick->close(gone.id);
    fs::remove(gone.url.path());
    ASSERT_TRUE(quick->restoreLastClosed());
    ASSERT_EQ(quick->cards().size(), 1u);
    EXPECT_EQ(quick->cards()[0]->item->url, kept.url);
    EXPECT_FALSE(quick->restoreLastClosed());
}

TEST_F(QuickAccessTest, DeletingACardAsksTheShellAndRemovesItsUnreferencedUnsavedFile) {
    MediaItem item = image("deleted");
    std::vector<Url> asked;
    quick->deleteItem = [&](const MediaItem& i) { asked.push_back(i.url); };
    quick->show(item);
    quick->perform(CardAction::delete_, cardOf(item));
    EXPECT_EQ(asked, std::vector<Url>{item.url});
    // Resolving the clipboard's links and the removal wait for the background.
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(fileExists(item.url.path()));
    finishWork();
    EXPECT_EQ(removed, std::vector<std::string>{item.url.path()});
    EXPECT_TRUE(quick->closedHistory().empty()) << "a deleted card cannot be reopened";
    EXPECT_EQ(sounds.back(), AppSound::delete_);
}

TEST_F(QuickAccessTest, CleanupAtTerminationEmptiesTheClosedHistory) {
    MediaItem item = image("left over");
    quick->show(item);
    quick->close(item.id);
    quick->cleanupClosedTemporaryFiles();
    EXPECT_TRUE(quick->closedHistory().empty());
    EXPECT_FALSE(fileExists(item.url.path()));
}

// MARK: editor bookkeeping

TEST_F(QuickAccessTest, AnOpenEditorHoldsTheNewerCardsAndHidesItsOwn) {
    MediaItem a = image("a"), b = image("b"), c = image("c"), d = image("d");
    for (const MediaItem& item : {a, b, c, d}) quick->show(item);  // d newest
    quick->editorOpened(b.url);
    for (const MediaItem& held : {b, c, d})
        EXPECT_TRUE(cardOf(held).countdown.holds.count(CardCountdown::Hold::editing));
    EXPECT_FALSE(cardOf(a).countdown.holds.count(CardCountdown::Hold::editing));
    EXPECT_TRUE(cardOf(b).hidden);
    EXPECT_FALSE(cardOf(c).hidden);
    scheduler->advance(60);
    EXPECT_EQ(quick->cards().size(), 3u) << "only the card that nothing holds expired";
    EXPECT_EQ(quick->card(a.id), nullptr);
    EXPECT_DOUBLE_EQ(cardOf(b).remainingFraction, 1.0) << "a hidden card keeps its bar";

    quick->editorClosed(b.url);
    const Date now = scheduler->clock()->now();
    for (const MediaItem& item : {b, c, d}) {
        EXPECT_FALSE(cardOf(item).hidden);
        EXPECT_DOUBLE_EQ(cardOf(item).countdown.remaining(now), 10.0) << "restarted: the card still shows the file";
    }
}

TEST_F(QuickAccessTest, AnEditorClosingOverACardWithAnotherFileResumesInsteadOfRestarting) {
    MediaItem a = image("a");
    quick->show(a);
    scheduler->advance(4);
    quick->editorOpened(a.url);
    MediaItem replaced = a;
    replaced.url = image("a smaller").url;
    quick->show(replaced);
    quick->editorClosed(a.url);
    const double left = cardOf(a).countdown.remaining(scheduler->clock()->now());
    EXPECT_LT(left, 7.0);
    EXPECT_GT(left, 5.0);
}

// MARK: timing

TEST_F(QuickAccessTest, TheTickerCountsDownAndEndsWithTheLastCard) {
    prefs.cardLifetime = 0;
    MediaItem item = image("instant");
    quick->show(item);
    EXPECT_TRUE(quick->tickerRunning());
    scheduler->advance(0.25);
    EXPECT_TRUE(quick->cards().empty()) << "a lifetime of 0 expires at the first tick";
    EXPECT_FALSE(quick->tickerRunning());
    EXPECT_EQ(quick->closedHistory().size(), 1u);

    prefs.cardLifetime = 10;
    MediaItem next = image("ten");
    quick->show(next);
    scheduler->advance(2.5);
    EXPECT_NEAR(cardOf(next).remainingFraction, 0.75, 1e-9);
    scheduler->advance(7.5);
    EXPECT_EQ(quick->card(next.id), nullptr);
}

TEST_F(QuickAccessTest, WithAutoCloseOffCardsStayAndTheirBarStaysFull) {
    prefs.cardAutoClose = false;
    MediaItem item = image("stays");
    quick->show(item);
    scheduler->advance(100);
    ASSERT_NE(quick->card(item.id), nullptr);
    EXPECT_DOUBLE_EQ(cardOf(item).remainingFraction, 1.0);
    prefs.cardAutoClose = true;
    quick->refreshPreferences();
    scheduler->advance(10.25);
    EXPECT_EQ(quick->card(item.id), nullptr);
}

TEST_F(QuickAccessTest, HoverPausesTheCountdownOnlyWhenAskedAndPinningOpenRestarts) {
    MediaItem item = image("hovered");
    quick->show(item);
    scheduler->advance(3);
    quick->hover(item.id, true);
    scheduler->advance(30);
    ASSERT_NE(quick->card(item.id), nullptr);
    EXPECT_TRUE(cardOf(item).hovered);
    quick->hover(item.id, false);
    scheduler->advance(6.5);
    ASSERT_NE(quick->card(item.id), nullptr) << "7 s were left when the pointer came";
    scheduler->advance(0.75);
    EXPECT_EQ(quick->card(item.id), nullptr);

    prefs.cardHoverPause = false;
    MediaItem other = image("not paused");
    quick->show(other);
    quick->hover(other.id, true);
    EXPECT_EQ(quick->hoverKeys().size(), 8u) << "the keys are armed all the same";
    scheduler->advance(10.25);
    EXPECT_EQ(quick->card(other.id), nullptr);

    MediaItem pinned = image("pinned");
    quick->show(pinned);
    quick->togglePinOpen(cardOf(pinned));
    scheduler->advance(50);
    ASSERT_NE(quick->card(pinned.id), nullptr);
    quick->togglePinOpen(cardOf(pinned));
    EXPECT_DOUBLE_EQ(cardOf(pinned).remainingFraction, 1.0);
    EXPECT_DOUBLE_EQ(cardOf(pinned).countdown.remaining(scheduler->clock()->now()), 10.0);
}

// MARK: hover keys

TEST_F(QuickAccessTest, HoverArmsEightKeysThatMoveToTheNextCardAndGoAQuarterSecondAfterLeaving) {
    MediaItem a = image("a"), b = image("b");
    quick->show(a);
    quick->show(b);
    quick->hover(a.id, true);
    ASSERT_EQ(quick->hoverKeys().size(), 8u);
    EXPECT_EQ(backend->live.size(), 8u);
    for (const QuickAccess::HoverKey& row : QuickAccess::hoverKeyTable)
        EXPECT_TRUE(backend->holds(row.keyCode, QuickAccess::hoverModifiers)) << row.keyCode;
    EXPECT_GE(quick->hoverKeys().front(), GlobalShortcuts::firstTemporaryId);

    quick->hover(a.id, false);
    scheduler->advance(0.1);
    quick->hover(b.id, true);
    EXPECT_EQ(quick->hoverCard(), std::optional<Uuid>(b.id));
    EXPECT_EQ(backend->live.size(), 8u);
    scheduler->advance(1);
    EXPECT_EQ(backend->live.size(), 8u) << "the pending release was cancelled";

    quick->hover(b.id, false);
    scheduler->advance(0.2);
    EXPECT_EQ(backend->live.size(), 8u) << "still usable just after leaving";
    scheduler->advance(0.06);
    EXPECT_TRUE(backend->live.empty());
    EXPECT_FALSE(quick->hoverCard());
}

TEST_F(QuickAccessTest, NoHoverKeysDuringASelectionOrWithoutGlobalShortcuts) {
    MediaItem a = image("a");
    quick->show(a);
    selecting = true;
    quick->hover(a.id, true);
    EXPECT_TRUE(backend->live.empty());
    EXPECT_TRUE(cardOf(a).countdown.holds.count(CardCountdown::Hold::hover)) << "hover still pauses";
    quick->hover(a.id, false);
    selecting = false;
    keysAvailable = false;
    quick->hover(a.id, true);
    EXPECT_TRUE(backend->live.empty());
}

TEST_F(QuickAccessTest, AKeyHeldElsewhereIsSkippedAndTheOthersStillWork) {
    backend->heldElsewhere.insert({8, QuickAccess::hoverModifiers});
    MediaItem a = image("a");
    quick->show(a);
    quick->hover(a.id, true);
    EXPECT_EQ(quick->hoverKeys().size(), 7u);
    ASSERT_TRUE(backend->press(13, QuickAccess::hoverModifiers));  // ⌘W
    processEvents();
    EXPECT_EQ(quick->card(a.id), nullptr);
    EXPECT_TRUE(backend->live.empty()) << "removing the hovered card gives its keys back";
}

TEST_F(QuickAccessTest, TheHoverCopyKeyCopiesTheImageAndOnlyEnabledActionsRun) {
    MediaItem a = image("a");
    quick->show(a);
    quick->hover(a.id, true);
    cardOf(a).busy = true;
    ASSERT_TRUE(backend->press(1, QuickAccess::hoverModifiers));  // ⌘S while busy
    processEvents();
    EXPECT_TRUE(fileExists(a.url.path())) << "save is disabled while the card is busy";
    cardOf(a).busy = false;
    ASSERT_TRUE(backend->press(8, QuickAccess::hoverModifiers));  // ⌘C
    processEvents();
    ASSERT_NE(pasteboard.content(), nullptr);
    EXPECT_TRUE(pasteboard.content()->hasImage());
    EXPECT_EQ(cardOf(a).feedback, std::optional<std::string>("복사됨"));
    scheduler->advance(0.26);
    EXPECT_EQ(quick->card(a.id), nullptr);
}

// MARK: actions

TEST_F(QuickAccessTest, TheEnableTableFollowsItemKindBusyAndUploads) {
    MediaItem picture = image("p"), movie = video("v");
    quick->show(picture);
    quick->show(movie);
    CardModel& p = cardOf(picture);
    CardModel& v = cardOf(movie);
    struct Row {
        CardAction action;
        bool image, video, busy;
    };
    for (const Row& row : {Row{CardAction::close, true, true, true}, Row{CardAction::copy, true, true, false},
                           Row{CardAction::save, true, true, false}, Row{CardAction::delete_, true, true, false},
                           Row{CardAction::edit, true, true, false}, Row{CardAction::upload, false, false, false},
                           Row{CardAction::pin, true, false, false}, Row{CardAction::shrink, true, false, false},
                           Row{CardAction::copyText, true, false, false}, Row{CardAction::none, false, false, false}}) {
        SCOPED_TRACE(std::string(CardActions::rawValue(row.action)));
        EXPECT_EQ(quick->isEnabled(row.action, p), row.image);
        EXPECT_EQ(quick->isEnabled(row.action, v), row.video);
        p.busy = true;
        EXPECT_EQ(quick->isEnabled(row.action, p), row.busy);
        p.busy = false;
    }
    quick->canUpload = [] { return true; };
    EXPECT_TRUE(quick->isEnabled(CardAction::upload, v));
}

TEST_F(QuickAccessTest, AfterAnUploadCopyPutsTheLinkOnTheClipboard) {
    MediaItem a = image("a");
    quick->canUpload = [] { return true; };
    AppBus::UploadCompletion pending;
    bus.upload = [&](const Url&, AppBus::UploadCompletion done) { pending = std::move(done); };
    quick->show(a);
    quick->perform(CardAction::upload, cardOf(a));
    EXPECT_TRUE(cardOf(a).busy);
    const std::unique_ptr<QMenu> menu = quick->contextMenu(a.id);
    QStringList titles;
    for (QAction* entry : menu->actions())
        if (!entry->isSeparator()) titles << entry->text();
    EXPECT_EQ(titles, QStringList({"업로드", "파일 관리자에서 보기", "삭제", "닫기"})) << "busy: upload stays listed";
    scheduler->advance(30);
    ASSERT_NE(quick->card(a.id), nullptr) << "an upload holds the card";

    pending(*Url::parse("https://share.example/abc"));
    EXPECT_FALSE(cardOf(a).busy);
    EXPECT_EQ(pasteboard.content()->text(), "https://share.example/abc");
    EXPECT_EQ(notices.back(), "공유 링크를 복사했어요|");
    pasteboard.setContent(std::make_unique<QMimeData>());
    quick->perform(CardAction::copy, cardOf(a));
    EXPECT_EQ(pasteboard.content()->text(), "https://share.example/abc");
    EXPECT_FALSE(pasteboard.content()->hasImage());
}

TEST_F(QuickAccessTest, AFailedOrCancelledUploadLeavesTheCardWithoutALink) {
    MediaItem a = image("a");
    AppBus::UploadCompletion pending;
    bus.upload = [&](const Url&, AppBus::UploadCompletion done) { pending = std::move(done); };
    quick->show(a);
    quick->perform(CardAction::upload, cardOf(a));
    pending(std::make_exception_ptr(CancellationError()));
    EXPECT_TRUE(notices.empty());
    quick->perform(CardAction::upload, cardOf(a));
    pending(std::make_exception_ptr(std::runtime_error("저장소에 연결할 수 없어요.")));
    EXPECT_EQ(notices.back(), "링크를 만들지 못했어요|저장소에 연결할 수 없어요.");
    EXPECT_FALSE(cardOf(a).link);
    EXPECT_FALSE(cardOf(a).busy);
}

TEST_F(QuickAccessTest, SavingAnUnsavedCaptureMovesItTellsTheBusAndLeavesAfterItsFeedback) {
    MediaItem a = image("캡처 하나");
    quick->show(a);
    quick->perform(CardAction::save, cardOf(a));
    finishWork();
    const Url moved = Url::fileURL(saved.path() + "/캡처 하나.png");
    EXPECT_FALSE(fileExists(a.url.path()));
    EXPECT_TRUE(fileExists(moved.path()));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(a.url, moved));
    EXPECT_EQ(cardOf(a).item->url, moved);
    EXPECT_EQ(cardOf(a).feedback, std::optional<std::string>("저장됨"));
    EXPECT_EQ(sounds.back(), AppSound::save);
    EXPECT_EQ(revealer->revealed, std::vector<Url>{moved});
    EXPECT_TRUE(pasteboard.content() && pasteboard.content()->hasImage()) << "copy is on";
    scheduler->advance(0.25);
    ASSERT_NE(quick->card(a.id), nullptr) << "the feedback stays 0.26 s";
    scheduler->advance(0.01);
    EXPECT_EQ(quick->card(a.id), nullptr);
    ASSERT_EQ(quick->closedHistory().size(), 1u);
    EXPECT_EQ(quick->closedHistory()[0].url, moved) << "a reopen finds the saved file";
}

TEST_F(QuickAccessTest, TheMoveWaitsForTheBackgroundWhileTheCardIsBusyAndTakesOneSaveOnly) {
    MediaItem a = image("캡처 둘");
    quick->show(a);
    sounds.clear();
    quick->perform(CardAction::save, cardOf(a));
    EXPECT_EQ(folder.finds(), 0) << "the folder is looked up on the background";
    EXPECT_TRUE(fileExists(a.url.path()));
    EXPECT_TRUE(cardOf(a).busy);
    EXPECT_FALSE(quick->isEnabled(CardAction::save, cardOf(a)));
    EXPECT_FALSE(quick->isEnabled(CardAction::delete_, cardOf(a)));
    // Callers that do not ask isEnabled first (the radial menu, a direct call) are turned away too.
    quick->perform(CardAction::save, cardOf(a));
    quick->save(a.id, a);
    EXPECT_EQ(background->pending(), 1u) << "one move";
    scheduler->advance(prefs.cardLifetime + 1.0);
    ASSERT_NE(quick->card(a.id), nullptr) << "a busy card does not expire";

    EXPECT_EQ(background->drain(), 1u);
    const Url moved = Url::fileURL(saved.path() + "/캡처 둘.png");
    EXPECT_TRUE(fileExists(moved.path()));
    EXPECT_EQ(folder.finds(), 1);
    EXPECT_TRUE(moves.empty()) << "what follows the move waits for the main actor";
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(revealer->revealed.empty());
    EXPECT_TRUE(cardOf(a).busy);

    EXPECT_EQ(mainActor->drain(), 1u);
    EXPECT_EQ(moves, (std::vector<std::pair<Url, Url>>{{a.url, moved}}));
    EXPECT_FALSE(cardOf(a).busy);
    EXPECT_EQ(cardOf(a).item->url, moved);
    EXPECT_EQ(cardOf(a).feedback, std::optional<std::string>("저장됨"));
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::save});
    EXPECT_EQ(revealer->revealed, std::vector<Url>{moved});
    EXPECT_EQ(background->pending() + mainActor->pending(), 0u) << "the turned-away saves left nothing behind";
}

TEST_F(QuickAccessTest, OnlyTheFolderDialogOfASaveRunsOnTheMainThread) {
    quick.reset();
    quick = make(std::make_shared<TaskPoolExecutor>());
    for (const bool mustChoose : {false, true}) {
        SCOPED_TRACE(mustChoose ? "the folder is chosen" : "the folder is found");
        folder.mustChoose = mustChoose;
        moves.clear();
        const std::string name = mustChoose ? "골라서" : "바로";
        MediaItem item = image(name);
        quick->show(item);
        quick->perform(CardAction::save, cardOf(item));
        QElapsedTimer timer;
        timer.start();
        while (moves.empty() && timer.elapsed() < 10000) {
            mainActor->drain();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_TRUE(fileExists(saved.path() + "/" + name + ".png"));
        EXPECT_NE(folder.findThread(), std::this_thread::get_id());
        if (mustChoose) {
            EXPECT_EQ(folder.asks(), 1);
            EXPECT_EQ(folder.askThread(), std::this_thread::get_id()) << "a dialog belongs to the main thread";
        }
        scheduler->advance(1);
    }
}

TEST_F(QuickAccessTest, SavingASavedFileOpensItAndClosesTheCardSilently) {
    MediaItem a = image("already", false);
    quick->show(a);
    sounds.clear();
    EXPECT_EQ(quick->contextMenu(a.id)->actions()[1]->text(), "열기");
    quick->perform(CardAction::save, cardOf(a));
    finishWork();
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].toLocalFile().toStdString(), a.url.path());
    EXPECT_EQ(quick->card(a.id), nullptr);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(moves.empty());
}

TEST_F(QuickAccessTest, ARecordingIsSavedToTheRecordingsFolderWithoutAskingForTheCaptureFolder) {
    folder.error = std::make_exception_ptr(std::runtime_error("asked"));
    MediaItem movie = video("clip");
    quick->show(movie);
    quick->perform(CardAction::save, cardOf(movie));
    finishWork();
    EXPECT_EQ(folder.finds(), 0);
    EXPECT_TRUE(notices.empty()) << notices.front();
    EXPECT_EQ(Url::fileURL(cardOf(movie).item->url.path()).standardized().path(),
              AppFolders::defaultRecordings().appending("clip.png").standardized().path());
}

TEST_F(QuickAccessTest, AFailedOrCancelledSaveKeepsTheCardWithItsUnsavedFile) {
    test::TempDir other;
    const Url underAFile = Url::fileURL(other.write("blocker", "x") + "/Caps");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string notice;  // empty: nothing is said
    };
    const std::vector<Case> cases{
        {"cancelled", [&] { folder.error = std::make_exception_ptr(CancellationError()); }, ""},
        {"backed out of the dialog", [&] { folder.mustChoose = folder.backsOut = true; }, ""},
        {"folder error", [&] { folder.error = std::make_exception_ptr(std::runtime_error("폴더에 쓸 수 없어요.")); },
         "저장하지 못했어요|폴더에 쓸 수 없어요."},
        {"the move fails", [&] { folder.folder = underAFile; }, "저장하지 못했어요|"},
    };
    MediaItem a = image("a");
    quick->show(a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.error = nullptr;
        folder.mustChoose = folder.backsOut = false;
        folder.folder = Url::fileURL(saved.path());
        notices.clear();
        c.arrange();
        quick->perform(CardAction::save, cardOf(a));
        finishWork();
        if (c.notice.empty()) {
            EXPECT_TRUE(notices.empty()) << notices.front();
        } else {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].rfind(c.notice, 0), 0u) << notices[0];
            EXPECT_GT(notices[0].size(), std::string("저장하지 못했어요|").size()) << "with the reason";
        }
        EXPECT_TRUE(fileExists(a.url.path()));
        EXPECT_TRUE(moves.empty());
        ASSERT_NE(quick->card(a.id), nullptr);
        EXPECT_FALSE(cardOf(a).busy);
        EXPECT_TRUE(quick->isEnabled(CardAction::save, cardOf(a))) << "it can be saved again";
        EXPECT_FALSE(cardOf(a).feedback);
    }
    scheduler->advance(1);
    EXPECT_NE(quick->card(a.id), nullptr);
}

// Runs `work` inside a nested event loop, as a modal dialog or menu does, and lets objects that
// were deleted later in it go at once.
void inNestedLoop(const std::function<void()>& work) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        work();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        loop.quit();
    });
    loop.exec();
}

TEST_F(QuickAccessTest, ACardThatLeavesWhileItsFolderIsChosenStillHasItsFileSaved) {
    struct Case {
        const char* name;
        std::function<void(const Uuid&)> meanwhile;
        bool left;  // the card is gone when the save ends
    };
    const std::vector<Case> cases{
        {"closed", [this](const Uuid& id) { quick->close(id); }, true},
        // A busy card does not expire: it stays for its feedback.
        {"its lifetime passes", [this](const Uuid&) { scheduler->advance(prefs.cardLifetime + 1.0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaItem item = image(std::string("카드 ") + c.name);
        quick->show(item);
        moves.clear();
        sounds.clear();
        folder.mustChoose = true;
        folder.whileChoosing = [&] { inNestedLoop([&] { c.meanwhile(item.id); }); };
        quick->perform(CardAction::save, cardOf(item));
        finishWork();
        folder.mustChoose = false;
        folder.whileChoosing = nullptr;
        const Url moved = Url::fileURL(saved.path() + "/카드 " + c.name + ".png");
        EXPECT_FALSE(fileExists(item.url.path()));
        EXPECT_TRUE(fileExists(moved.path())) << "the user asked for the save";
        EXPECT_EQ(moves, (std::vector<std::pair<Url, Url>>{{item.url, moved}}));
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds.back(), AppSound::save);
        if (c.left) {
            EXPECT_EQ(quick->card(item.id), nullptr);
        } else {
            ASSERT_NE(quick->card(item.id), nullptr);
            EXPECT_EQ(cardOf(item).feedback, std::optional<std::string>("저장됨"));
            scheduler->advance(QuickAccess::feedbackDelay);
        }
        ASSERT_FALSE(quick->closedHistory().empty());
        EXPECT_EQ(quick->closedHistory().back().url, moved) << "a reopen finds the saved file";
    }
    // The context menu's entries find their card again: one that left meanwhile does nothing.
    MediaItem b = image("메뉴 카드");
    quick->show(b);
    std::unique_ptr<QMenu> menu = quick->contextMenu(b.id);
    ASSERT_NE(menu, nullptr);
    quick->close(b.id);
    for (QAction* entry : menu->actions()) entry->trigger();
    finishWork();
    EXPECT_TRUE(fileExists(b.url.path()));
}

TEST_F(QuickAccessTest, ACardClosedDuringTheMoveHasItsClosedEntryFollowTheFile) {
    MediaItem a = image("닫힌 카드");
    quick->show(a);
    quick->perform(CardAction::save, cardOf(a));
    quick->close(a.id);
    sounds.clear();
    finishWork();
    const Url moved = Url::fileURL(saved.path() + "/닫힌 카드.png");
    EXPECT_TRUE(fileExists(moved.path()));
    EXPECT_EQ(moves, (std::vector<std::pair<Url, Url>>{{a.url, moved}}));
    ASSERT_FALSE(quick->closedHistory().empty());
    EXPECT_EQ(quick->closedHistory().back().url, moved);
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::save});

    // Reopened before the move ends, the card stands for a file on its way: busy until it lands.
    MediaItem b = image("다시 연 카드");
    quick->show(b);
    quick->perform(CardAction::save, cardOf(b));
    quick->close(b.id);
    ASSERT_TRUE(quick->restoreLastClosed());
    EXPECT_TRUE(cardOf(b).busy);
    EXPECT_FALSE(quick->isEnabled(CardAction::delete_, cardOf(b)));
    finishWork();
    EXPECT_EQ(cardOf(b).item->url, Url::fileURL(saved.path() + "/다시 연 카드.png"));
    EXPECT_FALSE(cardOf(b).busy);
    EXPECT_EQ(cardOf(b).feedback, std::optional<std::string>("저장됨"));
}

TEST_F(QuickAccessTest, AFileOnItsWayIsNotRemovedWhenItsClosedEntryIsPushedOut) {
    MediaItem a = image("밀려난 카드");
    quick->show(a);
    quick->perform(CardAction::save, cardOf(a));
    quick->close(a.id);
    for (size_t i = 0; i < QuickAccess::closedHistoryLimit; ++i) {
        MediaItem other = image("다른 " + std::to_string(i));
        quick->show(other);
        quick->close(other.id);
    }
    ASSERT_EQ(std::count_if(quick->closedHistory().begin(), quick->closedHistory().end(),
                            [&](const MediaItem& m) { return m.id == a.id; }),
              0)
        << "its entry was pushed out";
    finishWork();
    EXPECT_TRUE(std::find(removed.begin(), removed.end(), a.url.path()) == removed.end());
    EXPECT_TRUE(fileExists(saved.path() + "/밀려난 카드.png")) << "the save went through";
    EXPECT_TRUE(notices.empty()) << notices.front();
}

TEST_F(QuickAccessTest, ACopyThatCannotReadTheImageSaysSoAndKeepsTheCard) {
    // No picture at all, and a sound PNG header over a body that does not decode.
    for (const bool soundHeader : {false, true}) {
        SCOPED_TRACE(soundHeader ? "sound header" : "no picture");
        notices.clear();
        MediaItem a = image("broken");
        {
            std::string bytes = "not a picture";
            if (soundHeader) {
                const std::optional<std::vector<uint8_t>> good = readFileBytes(a.url.path());
                ASSERT_TRUE(good && good->size() > 33);
                bytes.assign(good->begin(), good->begin() + 33);  // signature and IHDR
                bytes += std::string("\0\0\0\x04IDATjunk\0\0\0\0", 16);
            }
            std::ofstream out(a.url.path(), std::ios::trunc | std::ios::binary);
            out << bytes;
        }
        prefs.copyFileAlongsideImage = false;
        quick->show(a);
        quick->perform(CardAction::copy, cardOf(a));
        EXPECT_EQ(notices, std::vector<std::string>{"파일을 복사하지 못했어요|broken.png"});
        EXPECT_FALSE(cardOf(a).feedback) << "never \"복사됨\"";
        scheduler->advance(1);
        EXPECT_NE(quick->card(a.id), nullptr);
        quick->close(a.id);
    }
}

TEST_F(QuickAccessTest, EditGoesToTheEditorOfTheItemsKindAndKeepsTheCard) {
    MediaItem picture = image("p"), movie = video("v");
    quick->show(picture);
    quick->show(movie);
    quick->edit(picture.id);
    quick->edit(movie.id);
    EXPECT_EQ(edited, std::vector<Url>{picture.url});
    EXPECT_EQ(videoEdited, std::vector<Url>{movie.url});
    EXPECT_EQ(quick->cards().size(), 2u);
    edited.clear();
    quick->editNewest();
    EXPECT_TRUE(edited.empty()) << "the newest card is the video";
    EXPECT_EQ(videoEdited.size(), 2u);
}

TEST_F(QuickAccessTest, CopyTextHoldsTheCardAndCopiesWhatWasRecognised) {
    MediaItem a = image("a");
    AppBus::TextCompletion pending;
    bus.recognizeText = [&](const Url&, AppBus::TextCompletion done) { pending = std::move(done); };
    quick->show(a);
    quick->perform(CardAction::copyText, cardOf(a));
    EXPECT_TRUE(cardOf(a).busy);
    EXPECT_FALSE(quick->isEnabled(CardAction::copy, cardOf(a)));
    pending("");
    EXPECT_EQ(pasteboard.writes, 0) << "nothing recognised leaves the clipboard alone";
    quick->perform(CardAction::copyText, cardOf(a));
    const std::string text = std::string(90, 'x');
    pending("가나다" + text);
    EXPECT_EQ(pasteboard.content()->text().toStdString(), "가나다" + text);
    EXPECT_EQ(notices.back(), "글자를 복사했어요|가나다" + std::string(77, 'x'));
    EXPECT_FALSE(cardOf(a).busy);
}

TEST_F(QuickAccessTest, PinGoesToThePinsWithTheCardsScreenRectangle) {
    MediaItem a = image("a");
    quick->show(a);
    quick->perform(CardAction::pin, cardOf(a));
    ASSERT_EQ(pins->pinned.size(), 1u);
    EXPECT_EQ(pins->pinned[0].url, a.url);
    EXPECT_NE(quick->card(a.id), nullptr) << "the card stays";
}

TEST_F(QuickAccessTest, WithoutPinnedWindowsPinningShowsTheNotAvailableNotice) {
    QuickAccess::Services services;
    services.bus = &bus;
    services.scheduler = scheduler;
    services.preferences = [this] { return prefs; };
    services.screens = screens;
    services.play = [](AppSound::Case) {};
    auto plain = QuickAccess::create(std::move(services));
    MediaItem a = image("a");
    plain->show(a);
    plain->perform(CardAction::pin, *plain->card(a.id));
    EXPECT_EQ(notices, std::vector<std::string>{"이 기능을 아직 쓸 수 없어요.|고정"});
    EXPECT_EQ(plain->pinCount(), 0u);
}

TEST_F(QuickAccessTest, ASwipeClosesPastEightyPointsOrThreeHundredPointsASecond) {
    struct Swipe {
        double distance, velocity;
        bool closes;
    };
    for (const Swipe& s : {Swipe{81, 0, true}, Swipe{80, 300, false}, Swipe{20, 301, true}}) {
        SCOPED_TRACE(s.distance);
        MediaItem a = image("swiped");
        quick->show(a);
        sounds.clear();
        quick->endSwipe(a.id, s.distance, s.velocity);
        EXPECT_EQ(quick->card(a.id) == nullptr, s.closes);
        EXPECT_EQ(!sounds.empty() && sounds.back() == AppSound::dismiss, s.closes);
        if (!s.closes) quick->close(a.id);
    }
}

TEST_F(QuickAccessTest, TheContextMenuListsEnabledActionsThenTheFixedEntries) {
    MediaItem a = image("a");
    quick->show(a);
    EXPECT_EQ(quick->contextMenu(Uuid::random()), nullptr);
    const std::unique_ptr<QMenu> menu = quick->contextMenu(a.id);
    QStringList titles;
    for (QAction* entry : menu->actions()) titles << (entry->isSeparator() ? "-" : entry->text());
    EXPECT_EQ(titles, QStringList({"복사", "저장", "편집", "고정", "글자 복사", "용량 줄이기", "파일 관리자에서 보기",
                                   "-", "삭제", "닫기"}));
    menu->actions()[6]->trigger();
    EXPECT_EQ(revealer->revealed, std::vector<Url>{a.url});
    menu->actions().last()->trigger();
    EXPECT_EQ(quick->card(a.id), nullptr);
}

// MARK: files that move

TEST_F(QuickAccessTest, AMovedFileIsFollowedByItsCardTheClosedHistoryAndThePins) {
    MediaItem open = image("open"), closed = image("closed");
    quick->show(closed);
    quick->close(closed.id);
    quick->show(open);
    quick->perform(CardAction::pin, cardOf(open));
    const Url openMoved = Url::fileURL(saved.path() + "/open.png");
    const Url closedMoved = Url::fileURL(saved.path() + "/closed.png");
    fs::rename(open.url.path(), openMoved.path());
    fs::rename(closed.url.path(), closedMoved.path());
    quick->fileMoved(open.url, openMoved);
    quick->fileMoved(closed.url, closedMoved);
    EXPECT_EQ(cardOf(open).item->url, openMoved);
    EXPECT_EQ(pins->pinned[0].url, openMoved);
    EXPECT_EQ(quick->closedHistory()[0].url, closedMoved);
    // A later copy and a reopen reach the files at their new places.
    quick->perform(CardAction::copy, cardOf(open));
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(pasteboard.content()->hasImage());
    scheduler->advance(0.3);
    ASSERT_TRUE(quick->restoreLastClosed());
    EXPECT_EQ(quick->cards()[0]->item->url, openMoved);
    ASSERT_TRUE(quick->restoreLastClosed());
    EXPECT_EQ(quick->cards()[0]->item->url, closedMoved);
}

}  // namespace
