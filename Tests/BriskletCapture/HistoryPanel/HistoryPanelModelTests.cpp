// The panel model over a real media library: debounce, targets, menus, copy, delete, notices.
#include <gtest/gtest.h>

#include "HistoryPanelFixture.h"

using namespace capture;
using namespace capture::app;
using capture::test::HistoryPanelTest;
using capture::test::titles;

namespace {

using Modifier = HistorySelection::Modifier;

struct HistoryPanelModelTest : HistoryPanelTest {
    std::shared_ptr<HistoryPanelModel> model;
    std::vector<HistoryRecord> records;  // newest first, as shown
    void SetUp() override {
        HistoryPanelTest::SetUp();
        for (int i = 0; i < 5; ++i)
            records.insert(records.begin(), add("shot " + std::to_string(i) + ".png", 100 - i));
        model = makeModel();
    }
    void selectExpanded(std::initializer_list<size_t> indexes) {
        model->setExpanded(true);
        for (size_t i : indexes) model->click(records[i].id(), Modifier::command);
    }
};

TEST_F(HistoryPanelModelTest, TypingQuicklyNeverAppliesThePartialTextAndClearingAppliesAtOnce) {
    model->setExpanded(true);
    std::vector<std::string> applied;
    model->observe([&] {
        if (applied.empty() || applied.back() != model->appliedQuery())
            applied.push_back(model->appliedQuery());
    });
    model->setQuery("s");
    scheduler->advance(0.1);
    model->setQuery("sh");
    scheduler->advance(0.149);
    EXPECT_EQ(model->appliedQuery(), "") << "still inside the pause after the second keystroke";
    scheduler->advance(0.002);
    EXPECT_EQ(model->appliedQuery(), "sh");
    EXPECT_EQ(std::count(applied.begin(), applied.end(), "s"), 0)
        << "the first keystroke alone never applied";

    // The same text again starts nothing and cancels nothing.
    model->setQuery("sh3");
    model->setQuery("sh3");
    scheduler->advance(0.15);
    EXPECT_EQ(model->appliedQuery(), "sh3");

    model->setQuery("");
    EXPECT_EQ(model->appliedQuery(), "") << "clearing applies without waiting";
    EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(HistoryPanelModelTest, FilterFollowsTheModeAndCollapsingDropsSearchAndTimeButKeepsKindAndSelection) {
    HistoryPreferences prefs = library->preferences();
    prefs.panelCards = 3;
    library->setPreferences(prefs);
    EXPECT_EQ(model->visibleRecords().size(), 3u) << "the strip shows panelCards records";
    EXPECT_EQ(model->columns(), 3);

    model->setExpanded(true);
    EXPECT_EQ(model->visibleRecords().size(), 5u) << "the grid has no limit";
    EXPECT_EQ(model->columns(), 4);
    model->setKind(HistoryKindFilter::screenshot);
    model->setTime(HistoryTimeFilter::day);
    model->setQuery("shot 1");
    scheduler->advance(0.15);
    ASSERT_EQ(model->visibleRecords().size(), 1u);
    model->click(records[3].id(), Modifier::none);

    model->setExpanded(false);
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->appliedQuery(), "");
    EXPECT_EQ(model->time(), HistoryTimeFilter::all);
    EXPECT_EQ(model->kind(), HistoryKindFilter::screenshot);
    EXPECT_TRUE(model->selection().selected.count(records[3].id()));
}

TEST_F(HistoryPanelModelTest, ExpandingTellsTheOwnerThenAsksForTheSearchFocusOnlyOnARealChange) {
    std::vector<std::string> order;
    model->expandedChanged = [&](bool v) { order.push_back(v ? "expanded" : "collapsed"); };
    model->observe([&] { order.push_back("focus " + std::to_string(model->searchFocusRequest())); });
    model->setExpanded(false);
    EXPECT_TRUE(order.empty()) << "no change, no callback";
    order.clear();
    model->setExpanded(true);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[order.size() - 2], "expanded");
    EXPECT_EQ(order.back(), "focus 1");
    model->setExpanded(true);
    EXPECT_EQ(model->searchFocusRequest(), 1);
}

TEST_F(HistoryPanelModelTest, CollapsedStripTreatsModifiedClicksAsPlainOnes) {
    model->click(records[0].id(), Modifier::none);
    model->click(records[2].id(), Modifier::command);
    EXPECT_EQ(model->selection().selected, std::unordered_set<Uuid>{records[2].id()});
    model->setExpanded(true);
    model->click(records[0].id(), Modifier::command);
    EXPECT_EQ(model->selection().selected.size(), 2u);
}

TEST_F(HistoryPanelModelTest, ArrowsMoveTheFocusWithinTheGridAndTheStripRow) {
    model->click(records[2].id(), Modifier::none);
    model->move(HistoryNavigation::Direction::right);
    EXPECT_EQ(model->selection().focus, records[3].id());
    model->move(HistoryNavigation::Direction::down);
    EXPECT_EQ(model->selection().focus, records[3].id()) << "the strip is one row";
    model->setExpanded(true);
    model->click(records[0].id(), Modifier::none);
    model->move(HistoryNavigation::Direction::down);
    EXPECT_EQ(model->selection().focus, records[4].id()) << "four columns in the grid";
    ASSERT_TRUE(model->focusedRecord());
    EXPECT_EQ(model->focusedRecord()->id(), records[4].id());
}

TEST_F(HistoryPanelModelTest, TargetsAreTheVisibleSelectionOrTheClickedRecordAlone) {
    selectExpanded({1, 2, 3});
    EXPECT_EQ(model->targets(records[0]).size(), 1u) << "an unselected record acts alone";
    EXPECT_EQ(model->targets(records[0])[0].id(), records[0].id());
    const auto all = model->targets(records[2]);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id(), records[1].id()) << "in visible order";
    EXPECT_EQ(model->targets(std::nullopt).size(), 3u);

    // Selected ids the filter hides are never targets.
    model->setQuery("shot 3");
    scheduler->advance(0.15);
    ASSERT_EQ(model->visibleRecords().size(), 1u);
    HistorySelection hidden = model->selection();
    hidden.selected.insert(records[4].id());
    model->setSelection(hidden);
    EXPECT_EQ(model->targets(std::nullopt).size(), 1u);
    model->pruneSelection();
    EXPECT_EQ(model->selection().selected, std::unordered_set<Uuid>{records[1].id()});

    model->setSelection({});
    EXPECT_TRUE(model->targets(std::nullopt).empty());
}

TEST_F(HistoryPanelModelTest, MenuOfTwoSelectedActsOnBothAndDisablesTheSingleRecordEntries) {
    selectExpanded({0, 1});
    const auto entries = model->menuEntries(records[0]);
    EXPECT_EQ(titles(entries),
              (std::vector<std::string>{"파일 관리자에서 보기 (2개)", "복사 (2개)", "캡처 카드 다시 열기",
                                        "화면에 고정", "글자 복사", "편집", "삭제 (2개)"}));
    const bool enabled[] = {true, true, false, false, false, false, true};
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].enabled, enabled[i]) << entries[i].title;
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].destructive, i == 6) << entries[i].title;

    entries[0].action();
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0].size(), 2u) << "both files in one request";
}

TEST_F(HistoryPanelModelTest, MenuOfOneRecordEnablesEverythingItsKindAllows) {
    const auto entries = model->menuEntries(records[0]);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].title, "파일 관리자에서 보기") << "no suffix for one";
    for (const auto& e : entries) EXPECT_TRUE(e.enabled) << e.title;
    entries[5].action();
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].id, records[0].id());
}

TEST_F(HistoryPanelModelTest, MenuOfMissingFilesOnlyRemovesFromTheHistory) {
    selectExpanded({0, 1});
    lose({records[0], records[1]});
    const auto entries = model->menuEntries(records[1]);
    EXPECT_EQ(titles(entries), (std::vector<std::string>{"기록에서 제거 (2개)"}));
    entries[0].action();
    EXPECT_EQ(library->records().size(), 3u);
    EXPECT_TRUE(model->selection().selected.empty()) << "pruned after the removal";
    lose({records[2]});
    EXPECT_EQ(titles(model->menuEntries(records[2])), (std::vector<std::string>{"기록에서 제거"}))
        << "no suffix for one";
}

TEST_F(HistoryPanelModelTest, MenuActionsDoNothingOnceTheModelIsGone) {
    auto entries = model->menuEntries(records[0]);
    model.reset();
    for (const auto& e : entries) e.action();
    EXPECT_TRUE(revealed.empty());
    EXPECT_TRUE(edited.empty());
    EXPECT_EQ(library->records().size(), 5u);
}

TEST_F(HistoryPanelModelTest, CopyingSeveralWritesThePresentFilesOnceAndCountsThem) {
    selectExpanded({0, 1, 2});
    lose({records[1]});
    model->copy(model->targets(records[0]));
    EXPECT_EQ(pasteboard.writes, 1);
    EXPECT_EQ(clipboardFiles(),
              (std::vector<std::string>{records[0].item.url.path(), records[2].item.url.path()}));
    EXPECT_EQ(model->notice(), "2개를 복사했어요");
    EXPECT_TRUE(revealed.empty());

    model->copy({records[3]});
    EXPECT_EQ(model->notice(), "복사했어요");
    EXPECT_EQ(clipboardFiles(), (std::vector<std::string>{records[3].item.url.path()}));

    model->copy({records[1]});
    EXPECT_EQ(model->notice(), "파일 없음");
}

TEST_F(HistoryPanelModelTest, CopyFailuresSayTheyFailed) {
    // Present by the library's last check, gone from the disk now: nothing can be written.
    std::filesystem::remove(records[0].item.url.path());
    std::filesystem::remove(records[1].item.url.path());
    model->copy({records[0]});
    EXPECT_EQ(model->notice(), "복사하지 못했어요");
    model->copy({records[0], records[1]});
    EXPECT_EQ(model->notice(), "복사하지 못했어요");
    EXPECT_EQ(pasteboard.writes, 0);
}

TEST_F(HistoryPanelModelTest, DeletingSeveralAsksFirstAndCancelChangesNothing) {
    selectExpanded({0, 1});
    alerts->answer = 1;  // "취소"
    model->deleteRecords(model->targets(records[0]));
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].message, "2개 항목을 삭제할까요?");
    EXPECT_EQ(alerts->alerts[0].informativeText,
              "저장한 파일은 휴지통으로 옮기고, 저장하지 않은 임시 캡처는 바로 지워요.");
    EXPECT_EQ(alerts->alerts[0].buttons, (std::vector<std::string>{"삭제", "취소"}));
    EXPECT_EQ(library->records().size(), 5u);
    EXPECT_EQ(model->selection().selected.size(), 2u) << "cancel does not prune";

    alerts->answer = 0;
    model->deleteRecords(model->targets(records[0]));
    EXPECT_EQ(library->records().size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(records[0].item.url.path()));
    EXPECT_TRUE(model->selection().selected.empty());

    model->deleteRecords({records[2]});
    EXPECT_EQ(alerts->alerts.size(), 2u) << "one record is deleted without asking";
    EXPECT_EQ(library->records().size(), 2u);
    model->deleteRecords({});
    EXPECT_EQ(alerts->alerts.size(), 2u);
}

TEST_F(HistoryPanelModelTest, PinAndTextCopyOnlyForPresentImages) {
    int finished = 0;
    model->finishAction = [&] { ++finished; };
    model->pinRecord(records[0]);
    EXPECT_EQ(pinned.size(), 1u);
    EXPECT_EQ(finished, 1);

    HistoryRecord video = records[1];
    video.item.kind = MediaItem::Kind::video;
    model->pinRecord(video);
    EXPECT_EQ(model->notice(), "고정할 수 없는 파일이에요");
    EXPECT_EQ(finished, 1) << "the panel stays";

    model->copyText(video);
    EXPECT_TRUE(recognitions.empty()) << "silent for a video";
    model->copyText(records[0]);
    ASSERT_EQ(recognitions.size(), 1u);
    recognitions[0].second("");
    EXPECT_TRUE(texts.empty()) << "empty text copies nothing";
    recognitions[0].second("안녕하세요");
    EXPECT_EQ(texts, (std::vector<std::string>{"안녕하세요"}));
    EXPECT_EQ(model->notice(), "글자를 복사했어요");

    model->copyText(records[2]);
    auto late = recognitions.back().second;
    model.reset();
    late("나중에");
    EXPECT_EQ(texts.size(), 2u) << "the text still reaches the clipboard after the model went";
}

TEST_F(HistoryPanelModelTest, ReopeningACardTestsTheFileOnDisk) {
    int finished = 0;
    model->finishAction = [&] { ++finished; };
    model->reopenCard(records[0]);
    EXPECT_EQ(restored.size(), 1u);
    EXPECT_EQ(finished, 1);
    // Gone behind the history's back: not yet missing for the library, but not readable.
    std::filesystem::remove(records[1].item.url.path());
    model->reopenCard(records[1]);
    EXPECT_EQ(restored.size(), 1u);
    EXPECT_EQ(model->notice(), "파일 없음");
    EXPECT_EQ(finished, 1);
}

TEST_F(HistoryPanelModelTest, ASecondNoticeReplacesTheFirstAndGetsItsFullTime) {
    model->show("하나");
    scheduler->advance(1.0);
    model->show("둘");
    scheduler->advance(1.0);
    EXPECT_EQ(model->notice(), "둘") << "the first notice's timer no longer clears it";
    scheduler->advance(0.61);
    EXPECT_FALSE(model->notice());
}

TEST_F(HistoryPanelModelTest, OpeningResetsEverythingButThePin) {
    HistoryPreferences prefs = library->preferences();
    prefs.defaultFilter = HistoryKindFilter::video;
    library->setPreferences(prefs);
    selectExpanded({0});
    model->setQuery("x");
    model->setPinned(true);
    model->show("알림");
    model->resetForOpening();
    EXPECT_FALSE(model->expanded());
    EXPECT_EQ(model->kind(), HistoryKindFilter::video);
    EXPECT_EQ(model->query(), "");
    scheduler->advance(0.2);
    EXPECT_EQ(model->appliedQuery(), "") << "the pending search was cancelled";
    EXPECT_TRUE(model->selection().selected.empty());
    EXPECT_FALSE(model->notice());
    EXPECT_TRUE(model->pinned()) << "the controller resets the pin";
}

}  // namespace

namespace {

// The panel's search keeps each folded name between keystrokes; its answers are the filter's.
TEST_F(HistoryPanelTest, SearchGivesTheFilterAnswerForEveryKindOfName) {
    const char* names[] = {"Shot A.png", "shot b.png",     "캡처 하나.png", "캡처 둘.png",
                           "café.png",   "cafe plain.png", "Straße.png",    "STRASSE 2.png"};
    double age = 10;
    for (const char* name : names) add(name, age += 10);
    auto model = makeModel();
    model->setExpanded(true);
    const char* queries[] = {"shot", "캡처", "캡처 둘", "cafe", "café", "strasse", "  Shot  ", "png", "없음"};
    for (const char* query : queries) {
        for (HistoryKindFilter kind : {HistoryKindFilter::all, HistoryKindFilter::video}) {
            model->setKind(kind);
            model->setQuery(query);
            scheduler->advance(HistoryPanelModel::kQueryDelay);
            const std::vector<HistoryRecord> expected =
                HistoryFilter{kind, HistoryTimeFilter::all, query, 0}.apply(library->records(),
                                                                            scheduler->clock()->now());
            EXPECT_EQ(model->visibleRecords(), expected) << query;
        }
    }
    // A renamed file is searched under its new name.
    model->setKind(HistoryKindFilter::all);
    const HistoryRecord shot = library->records().front();
    const std::string renamed = pictures + "/renamed zebra.png";
    std::filesystem::rename(shot.item.url.path(), renamed);
    library->fileMoved(shot.item.url, Url::fileURL(renamed));
    settle();
    model->setQuery("zebra");
    scheduler->advance(HistoryPanelModel::kQueryDelay);
    ASSERT_EQ(model->visibleRecords().size(), 1u);
    EXPECT_EQ(model->visibleRecords()[0].id(), shot.id());
}

// Typing on from a search looks only at the last matches; at every keystroke the answer is still
// the filter's over all records, also when a record arrives or the period changes in between.
TEST_F(HistoryPanelTest, TypingOnGivesTheFilterAnswerAtEveryKeystroke) {
    const char* names[] = {"cafe 1.png", "cafe 12.png", "cafe 123.png", "café 1.png",
                           "캡처 1.png", "캡처 12.png", "Shot 1.png",   "ca.png"};
    double age = 10;
    for (const char* name : names) add(name, age += 30000);  // every 8 hours and a bit
    auto model = makeModel();
    model->setExpanded(true);
    auto expectFilterAnswer = [&](const std::string& query, HistoryTimeFilter time) {
        model->setQuery(query);
        scheduler->advance(HistoryPanelModel::kQueryDelay);
        const std::vector<HistoryRecord> expected =
            HistoryFilter{HistoryKindFilter::all, time, query, 0}.apply(library->records(), scheduler->clock()->now());
        EXPECT_EQ(model->visibleRecords(), expected) << query;
    };
    for (const char* query : {"c", "ca", "caf", "cafe", "cafe ", "cafe 1", "cafe 12"})
        expectFilterAnswer(query, HistoryTimeFilter::all);
    // Back and on again, then a record that arrives between two keystrokes.
    for (const char* query : {"cafe 1", "cafe", "cafe 1"}) expectFilterAnswer(query, HistoryTimeFilter::all);
    add("cafe 12 new.png", 5);
    settle();
    expectFilterAnswer("cafe 12", HistoryTimeFilter::all);
    ASSERT_EQ(model->visibleRecords().size(), 3u) << "the new record is found";
    // Another period between two keystrokes: the earlier matches were of the last day only.
    model->setTime(HistoryTimeFilter::day);
    expectFilterAnswer("캡처", HistoryTimeFilter::day);
    EXPECT_TRUE(model->visibleRecords().empty()) << "the Korean names are older than a day";
    model->setTime(HistoryTimeFilter::all);
    expectFilterAnswer("캡처 1", HistoryTimeFilter::all);
    EXPECT_EQ(model->visibleRecords().size(), 2u);
    expectFilterAnswer("캡처 12", HistoryTimeFilter::all);
    EXPECT_EQ(model->visibleRecords().size(), 1u);
}

}  // namespace
