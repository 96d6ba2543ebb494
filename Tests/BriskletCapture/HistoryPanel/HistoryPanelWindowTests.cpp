// The panel's view and window on the offscreen platform: empty states, footer, keys, hiding.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include "BriskletCapture/Library/History/HistoryPanelController.h"
#include "BriskletCapture/Library/History/HistoryPanelView.h"
#include "CaptureCore/History/HistoryPanelLayout.h"
#include "BriskletCapture/Widgets/Appearance.h"
#include "HistoryPanelFixture.h"
#include "Support/AppearanceProbe.h"

using namespace capture;
using namespace capture::app;
using Modifier = HistorySelection::Modifier;

namespace {

TEST(HistoryPanelView, EmptyMessagePrecedence) {
    struct Case {
        const char* name;
        bool opening;
        bool openError;
        size_t records;
        bool expanded;
        const char* query;
        bool enabled;
        const char* message;
    };
    const Case cases[] = {
        {"still opening, or recovering after an open error", true, true, 0, true, "x", false, "캡처 기록을 불러오는 중…"},
        {"still opening, recording on", true, false, 0, false, "", true, "캡처 기록을 불러오는 중…"},
        {"an open error comes first", false, true, 3, true, "x", false, "캡처 기록을 열지 못했어요"},
        {"a search with no hit", false, false, 3, true, "shot", true, "검색 결과가 없어요"},
        {"blanks are no search", false, false, 3, true, "  \t", true, "조건에 맞는 캡처가 없어요"},
        {"the strip has no search", false, false, 3, false, "shot", true, "조건에 맞는 캡처가 없어요"},
        {"records all filtered out, recording off", false, false, 3, false, "", false, "조건에 맞는 캡처가 없어요"},
        {"nothing recorded yet", false, false, 0, true, "", true, "표시할 캡처가 없어요"},
        {"recording switched off", false, false, 0, false, "", false, "기록이 꺼져 있어요"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryPanelView::emptyMessage(c.opening, c.openError, c.records, c.expanded, c.query, c.enabled),
                  c.message)
            << c.name;
    EXPECT_EQ(HistoryPanelView::footerText(12, 0), "12개");
    EXPECT_EQ(HistoryPanelView::footerText(12, 3), "3개 선택됨");
}

struct HistoryPanelWindowTest : test::HistoryPanelTest {
    std::vector<HistoryRecord> records;
    std::shared_ptr<HistoryPanelController> controller;

    std::shared_ptr<HistoryPanelController> make() {
        HistoryPanelController::Services s;
        s.model = services();
        s.thumbnails = {library->thumbnailFolder(), &memory, nullptr, background};
        s.pointer = [] { return QPoint(10, 10); };
        s.animate = false;
        auto made = HistoryPanelController::create(
            library, [this](const MediaItem& item) { edited.push_back(item); }, std::move(s));
        made->restoreCard = [this](const MediaItem& item) { restored.push_back(item); };
        return made;
    }
    void addRecords(int n) {
        for (int i = 0; i < n; ++i)
            records.insert(records.begin(), add("panel " + std::to_string(i) + ".png", 500 - i));
    }
    HistoryPanelView& view() { return *controller->view(); }
    void flush() {
        settle();
        QCoreApplication::processEvents();
        controller->flushChanges();
    }
    // A key as Qt delivers it to the widget with the keyboard focus (or the panel).
    bool key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QWidget* target =
            controller->panel()->focusWidget() ? controller->panel()->focusWidget() : controller->panel();
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, text);
        QApplication::sendEvent(target, &event);
        flush();
        return event.isAccepted();
    }
    void type(const std::string& text) {
        view().searchField()->setFocus();
        for (char c : text) key(0, Qt::NoModifier, QString(QChar(c)));
        scheduler->advance(0.15);
        flush();
    }
    void TearDown() override {
        controller.reset();
        HistoryPanelTest::TearDown();
    }
};

TEST_F(HistoryPanelWindowTest, EmptyHistoryShowsWhyInBothModes) {
    controller = make();
    controller->show(false);
    flush();
    EXPECT_EQ(view().emptyText(), "표시할 캡처가 없어요");
    HistoryPreferences prefs = library->preferences();
    prefs.enabled = false;
    library->setPreferences(prefs);
    flush();
    EXPECT_EQ(view().emptyText(), "기록이 꺼져 있어요");
    controller->model().setExpanded(true);
    flush();
    EXPECT_EQ(view().emptyText(), "기록이 꺼져 있어요");
}

// Until the store has opened (or been salvaged or reset) in the background, the panel says that
// the history is on its way rather than that there is nothing to show; its cards come once open.
TEST_F(HistoryPanelWindowTest, WhileTheHistoryOpensThePanelSaysItIsLoading) {
    addRecords(2);
    library = makeLibrary();
    controller = make();
    controller->show(false);
    QCoreApplication::processEvents();
    controller->flushChanges();
    ASSERT_TRUE(library->isOpening());
    EXPECT_EQ(view().emptyText(), "캡처 기록을 불러오는 중…");
    flush();
    EXPECT_FALSE(library->isOpening());
    EXPECT_EQ(library->records().size(), 2u);
    EXPECT_EQ(view().emptyText(), QString()) << "the cards are shown";
}

TEST_F(HistoryPanelWindowTest, FooterCountsTheShownRecordsOrTheSelectionWithItsButtons) {
    addRecords(12);
    controller = make();
    controller->show(true);
    controller->model().setExpanded(true);
    flush();
    EXPECT_EQ(view().footerLabel(), "12개");
    EXPECT_TRUE(view().footerButtons().empty());
    for (size_t i : {0, 4, 7}) controller->model().click(records[i].id(), Modifier::command);
    flush();
    EXPECT_EQ(view().footerLabel(), "3개 선택됨");
    std::vector<std::string> titles;
    for (QAbstractButton* b : view().footerButtons()) titles.push_back(b->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"파일 관리자에서 보기", "복사", "삭제"}));

    lose({records[0], records[4], records[7]});
    flush();
    titles.clear();
    for (QAbstractButton* b : view().footerButtons()) titles.push_back(b->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"기록에서 제거"}));
    view().footerButtons()[0]->click();
    flush();
    EXPECT_EQ(library->records().size(), 9u);
    EXPECT_EQ(view().footerLabel(), "9개");
}

TEST_F(HistoryPanelWindowTest, TheGridHasFourColumnsAndCreatesOnlyTheCardsNearTheView) {
    addRecords(40);
    controller = make();
    controller->show(true);
    controller->model().setExpanded(true);
    flush();
    EXPECT_EQ(view().cardArea()->columnCount(), 4);
    const size_t made = view().cardArea()->cards().size();
    EXPECT_GT(made, 4u);
    EXPECT_LT(made, 40u) << "cards far below the view are not built";
    // Keyboard focus on the last card scrolls it into view and builds it.
    HistorySelection last;
    last.select(records.back().id());
    controller->model().setSelection(last);
    flush();
    ASSERT_NE(view().cardArea()->card(records.back().id()), nullptr);
    EXPECT_GT(view().cardArea()->verticalScrollBar()->value(), 0);
}

TEST_F(HistoryPanelWindowTest, EscapeClearsTheSearchFirstThenHides) {
    addRecords(3);
    controller = make();
    controller->show(true);
    EXPECT_TRUE(key(Qt::Key_F, Qt::ControlModifier)) << "Ctrl+F expands";
    ASSERT_TRUE(controller->model().expanded());
    type("panel 1");
    EXPECT_EQ(controller->model().visibleRecords().size(), 1u);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(controller->model().query(), "");
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(controller->model().visibleRecords().size(), 3u) << "cleared at once";
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(controller->monitoring());
}

TEST_F(HistoryPanelWindowTest, ReturnInTheSearchFieldOpensTheFirstRecordAndHides) {
    addRecords(3);
    controller = make();
    controller->show(true);
    key(Qt::Key_F, Qt::ControlModifier);
    type("panel");
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].id, records[0].id());
    EXPECT_FALSE(controller->isVisible());

    // Nothing in the list: nothing happens.
    controller->show(true);
    key(Qt::Key_F, Qt::ControlModifier);
    type("nothing like it");
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(edited.size(), 1u);
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(HistoryPanelWindowTest, ControlAPassesInTheStripAndSelectsAllInTheGrid) {
    addRecords(3);
    controller = make();
    controller->show(true);
    EXPECT_FALSE(controller->handleKey(HistoryPanelKeys::Key::a, true)) << "passed on in the strip";
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(controller->model().selection().selected.empty());
    controller->model().setExpanded(true);
    flush();
    ASSERT_TRUE(view().searchFocused()) << "the grid opens with the search focused";
    EXPECT_FALSE(controller->handleKey(HistoryPanelKeys::Key::a, true)) << "the field selects its text";
    view().searchField()->clearFocus();
    EXPECT_TRUE(key(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(controller->model().selection().selected.size(), 3u);
}

TEST_F(HistoryPanelWindowTest, CommandKeysWithNothingFocused) {
    addRecords(2);
    controller = make();
    controller->show(true);
    EXPECT_TRUE(controller->handleKey(HistoryPanelKeys::Key::c, true));
    EXPECT_EQ(controller->model().notice(), "파일 없음");
    EXPECT_TRUE(controller->handleKey(HistoryPanelKeys::Key::backspace, true));
    EXPECT_EQ(library->records().size(), 2u) << "nothing to delete";
    EXPECT_TRUE(alerts->alerts.empty());
    controller->model().click(records[1].id(), Modifier::none);
    EXPECT_TRUE(controller->handleKey(HistoryPanelKeys::Key::r, true));
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].id, records[1].id());
    EXPECT_FALSE(controller->isVisible()) << "reopening a card finishes the action";
}

TEST_F(HistoryPanelWindowTest, ClicksInOtherProgramsHideThePanelUnlessPinned) {
    controller = make();
    controller->show(false);
    flush();
    const auto own = static_cast<unsigned long>(controller->panel()->winId());
    controller->pointerPressed({own});
    EXPECT_TRUE(controller->isVisible()) << "a press on the panel itself";
    controller->model().setPinned(true);
    controller->pointerPressed({0x7000001});
    EXPECT_TRUE(controller->isVisible()) << "pinned";
    controller->model().finishAction();
    EXPECT_TRUE(controller->isVisible()) << "actions leave a pinned panel open";
    controller->model().setPinned(false);
    controller->pointerPressed({0x7000001, 0x7000002});
    EXPECT_FALSE(controller->isVisible());

    // With the floating panel off, outside clicks leave it open.
    HistoryPreferences prefs = library->preferences();
    prefs.floatingPanel = false;
    library->setPreferences(prefs);
    controller->show(false);
    controller->pointerPressed({0x7000001});
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(HistoryPanelWindowTest, ShowingWhileVisibleKeepsTheStateAndToggleHidesAndUnpins) {
    addRecords(2);
    controller = make();
    controller->toggle();
    ASSERT_TRUE(controller->isVisible());
    controller->model().setExpanded(true);
    controller->model().click(records[0].id(), Modifier::none);
    controller->model().setPinned(true);
    controller->show(false);
    EXPECT_TRUE(controller->model().expanded());
    EXPECT_EQ(controller->model().selection().selected.size(), 1u);
    controller->toggle();
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(controller->model().pinned());
    controller->toggle();
    EXPECT_FALSE(controller->model().expanded()) << "a hidden panel opens afresh";
}

TEST_F(HistoryPanelWindowTest, ClosingThePanelEmptiesTheThumbnailMemory) {
    addRecords(2);
    controller = make();
    controller->toggle();
    ASSERT_TRUE(controller->isVisible());
    // A card of an earlier capture left its thumbnail behind, as the panel's own cards do.
    memory.store(Image(ImageBuffer(40, 30)), Uuid::random(), "/elsewhere/card.png");
    ASSERT_GT(memory.count(), 0u);
    controller->toggle();
    ASSERT_FALSE(controller->isVisible());
    EXPECT_EQ(memory.count(), 0u);
    EXPECT_EQ(memory.bytes(), 0u);
}

TEST_F(HistoryPanelWindowTest, ThePanelSitsAtTheTopOfTheScreenAndResizesWhenTheGridOpens) {
    addRecords(2);
    controller = make();
    controller->show(false);
    flush();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QRect frame = controller->panel()->geometry();
    EXPECT_EQ(frame.top(), available.top() + 10);
    EXPECT_EQ(frame.width(), std::min(available.width() - 40, 560));
    EXPECT_EQ(frame.height(), 200);
    controller->model().setExpanded(true);
    flush();
    frame = controller->panel()->geometry();
    EXPECT_EQ(frame.width(), std::min(available.width() - 40, 746));
    EXPECT_EQ(frame.height(), std::min(available.height() - 20, 605));
    EXPECT_EQ(frame.top(), available.top() + 10);

    HistoryPreferences prefs = library->preferences();
    prefs.panelPosition = HistoryPreferences::PanelPosition::bottom;
    library->setPreferences(prefs);
    flush();
    EXPECT_EQ(controller->panel()->geometry().bottom() + 1, available.bottom() + 1 - 10);
}

}  // namespace

namespace {

TEST_F(HistoryPanelWindowTest, TheNoticeFadesInStaysAndFadesOut) {
    controller = make();
    controller->show(false);
    controller->model().show("복사했어요");
    flush();
    EXPECT_EQ(view().noticeText(), "복사했어요");
    EXPECT_LT(view().noticeOpacity(), 0.01) << "starts transparent";
    scheduler->advance(0.075);
    EXPECT_GT(view().noticeOpacity(), 0.3);
    EXPECT_LT(view().noticeOpacity(), 1.0);
    scheduler->advance(0.1);
    EXPECT_DOUBLE_EQ(view().noticeOpacity(), 1.0);
    scheduler->advance(HistoryPanelModel::kNoticeDuration - 0.175);
    flush();
    EXPECT_EQ(view().noticeText(), "") << "the model cleared it after 1.6 s";
    EXPECT_GT(view().noticeOpacity(), 0.9) << "and it fades from there";
    scheduler->advance(0.2);
    EXPECT_EQ(view().noticeOpacity(), 0.0);
}

}  // namespace

namespace {

// A full strip (its ten newest cards) never reads older pages, even with its end in view: it read
// page after page, years of history into memory, for as long as the panel stayed open. The grid
// still reads on at its end.
TEST_F(HistoryPanelWindowTest, AFullStripReadsNoOlderPageAndTheGridReadsAtItsEnd) {
    const size_t first = size_t(MediaLibrary::kFirstLoad);
    {
        HistoryStore store(Url::fileURL(support + "/History.sqlite"));
        std::vector<HistoryRecord> rows;
        for (size_t i = 0; i < first + 2 * size_t(MediaLibrary::kPageSize); ++i) {
            HistoryRecord r;
            r.item.id = Uuid::random();
            r.item.url = Url::fileURL(pictures + "/old " + std::to_string(i) + ".png");
            r.item.created = scheduler->clock()->now().adding(-double(i) - 10);
            rows.push_back(std::move(r));
        }
        store.upsert(rows);
    }
    // A move repoints a row and reads the list anew, with the rows written beside the library.
    library->fileMoved(Url::fileURL(pictures + "/old 0.png"), Url::fileURL(pictures + "/old 0 moved.png"));
    ASSERT_EQ(library->records().size(), first);
    ASSERT_TRUE(library->hasOlder());
    controller = make();
    controller->show(false);
    for (int i = 0; i < 5; ++i) flush();
    EXPECT_EQ(library->records().size(), first) << "the strip shows ten cards, not the end of the list";
    view().cardArea()->horizontalScrollBar()->setValue(view().cardArea()->horizontalScrollBar()->maximum());
    for (int i = 0; i < 5; ++i) flush();
    EXPECT_EQ(library->records().size(), first) << "its end in view, the strip is still full";
    controller->model().setExpanded(true);
    view().cardArea()->verticalScrollBar()->setValue(view().cardArea()->verticalScrollBar()->maximum());
    for (int i = 0; i < 3; ++i) flush();
    EXPECT_GT(library->records().size(), first) << "the grid's end in view";
}

TEST_F(HistoryPanelWindowTest, AnUpAndDownWheelScrollsTheStripSideways) {
    addRecords(10);
    controller = make();
    controller->show(false);
    flush();
    HistoryCardArea* strip = view().cardArea();
    ASSERT_GT(strip->horizontalScrollBar()->maximum(), 0) << "ten cards do not fit the offscreen screen";
    QWheelEvent turn(QPointF(50, 50), strip->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &turn);
    EXPECT_EQ(strip->horizontalScrollBar()->value(), 120);
}

}  // namespace

// The panel open while the look changes repaints as one opened in the new look, its cards, search
// field, footer and its red delete button readable in both.
TEST_F(HistoryPanelWindowTest, AnOpenPanelRestylesAtOnceWhenTheLookChanges) {
    namespace probe = test::AppearanceProbe;
    addRecords(6);
    auto openPanel = [&] {
        auto made = make();
        made->show(false);
        made->model().setExpanded(true);
        for (size_t i : {1, 3}) made->model().click(records[i].id(), Modifier::command);
        settle();
        QCoreApplication::processEvents();
        made->flushChanges();
        return made;
    };
    Appearance::apply(AppearanceMode::light);
    controller = openPanel();
    QWidget* open = controller->panel();
    EXPECT_EQ(probe::faint(open, probe::render(open), 3.0), "") << "in the light look";

    Appearance::apply(AppearanceMode::dark);
    auto fresh = openPanel();
    QWidget* built = fresh->panel();
    ASSERT_EQ(open->size(), built->size());
    const QImage seen = probe::render(open), expected = probe::render(built);
    EXPECT_EQ(probe::faint(open, seen, 3.0), "");
    const probe::Difference d = probe::difference(seen, expected, probe::labels(open), probe::labels(built));
    EXPECT_EQ(d.pixels, 0) << "first under " << probe::widgetAt(open, d.first);
    fresh.reset();
    Appearance::apply(AppearanceMode::light);
}
