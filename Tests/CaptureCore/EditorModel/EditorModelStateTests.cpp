// The editor model's state: start-up, tools, the undo protocol, the adjusted picture, the
// message and the analysis helpers.
#include "EditorModelFixture.h"

using namespace capture;
using namespace capture::test;

namespace {

using Model = std::shared_ptr<EditorModel>;

struct StartTool {
    bool remember;
    std::string lastTool;
    std::string defaultTool;
    EditorTool expected;
    std::string storedAfter;
};

class StartToolTest : public EditorModelFixture, public ::testing::WithParamInterface<StartTool> {};

TEST_P(StartToolTest, StartsWithTheNamedToolAndNeverRemembersCrop) {
    const StartTool& row = GetParam();
    storePrefs([&](EditorPreferences& p) {
        p.rememberLastTool = row.remember;
        p.lastTool = row.lastTool;
        p.defaultTool = row.defaultTool;
    });
    Model model = open();
    EXPECT_EQ(model->tool(), row.expected);
    EXPECT_EQ(storedPrefs().lastTool, row.storedAfter);
}

INSTANTIATE_TEST_SUITE_P(Tools, StartToolTest,
                         ::testing::Values(StartTool{true, "pen", "rectangle", EditorTool::pen, "pen"},
                                           StartTool{false, "pen", "rectangle", EditorTool::rectangle, "rectangle"},
                                           StartTool{true, "laser", "pen", EditorTool::arrow, "arrow"},
                                           StartTool{true, "crop", "pen", EditorTool::select, "select"},
                                           StartTool{false, "pen", "crop", EditorTool::select, "select"}));

TEST_F(EditorModelFixture, SeedsEveryKindsStyleAndTheStampFromThePreferences) {
    AnnotationStyle thick = AnnotationStyle::defaults(AnnotationKind::pen);
    thick.width = 17;
    storePrefs([&](EditorPreferences& p) {
        p.toolStyles["pen"] = thick;
        p.recentStamps = {{StampKind::emoji, "🎉"}, {StampKind::badge, "완료"}};
    });
    Model model = open();
    EXPECT_EQ(model->styles().size(), allCases<AnnotationKind>().size());
    EXPECT_EQ(model->style(AnnotationKind::pen).width, 17);
    EXPECT_EQ(model->style(AnnotationKind::arrow), AnnotationStyle::defaults(AnnotationKind::arrow));
    EXPECT_EQ(model->stamp(), (StampChoice{StampKind::emoji, "🎉"}));
    // A new document of the picture's size at the file's scale.
    EXPECT_EQ(model->doc().imageSize, (Size{400, 300}));
}

TEST_F(EditorModelFixture, ToolChangesClearTheSelectionExceptForSelectAndCrop) {
    Model model = open();
    model->setTool(EditorTool::select);
    const Annotation a = box(AnnotationKind::rectangle, Rect(10, 10, 50, 50));
    model->add({a}, true);
    model->setTool(EditorTool::crop);
    EXPECT_EQ(model->selection().size(), 1u);
    ASSERT_TRUE(model->cropDraft());
    EXPECT_EQ(*model->cropDraft(), model->doc().imageRect());
    EXPECT_EQ(model->cropReturnTool(), EditorTool::select);
    EXPECT_EQ(storedPrefs().lastTool, "select");  // crop is stored as the tool it returns to
    model->setTool(EditorTool::rectangle);
    EXPECT_FALSE(model->cropDraft());
    EXPECT_FALSE(model->doc().crop);
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(storedPrefs().lastTool, "rectangle");
}

// Each script edits, then undo all gives the start and redo all gives the end.
struct UndoScript {
    std::string name;
    std::function<void(EditorModel&, ManualScheduler&)> edits;
    size_t steps;
};

class UndoScriptTest : public EditorModelFixture, public ::testing::WithParamInterface<UndoScript> {};

TEST_P(UndoScriptTest, UndoAllGivesTheStartRedoAllTheEnd) {
    Model model = open();
    model->setTool(EditorTool::select);
    model->add({box(AnnotationKind::rectangle, Rect(10, 10, 40, 40))}, true);
    const AnnotationDocument start = model->doc();
    const size_t before = model->history().undoStack().size();
    GetParam().edits(*model, *scheduler);
    const AnnotationDocument end = model->doc();
    EXPECT_EQ(model->history().undoStack().size() - before, GetParam().steps);
    for (size_t i = 0; i < GetParam().steps; ++i) model->undo();
    EXPECT_EQ(model->doc(), start);
    for (size_t i = 0; i < GetParam().steps; ++i) model->redo();
    EXPECT_EQ(model->doc(), end);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, UndoScriptTest,
    ::testing::Values(
        UndoScript{"NudgesHalfASecondApartMerge",
                   [](EditorModel& m, ManualScheduler& s) {
                       for (int i = 0; i < 5; ++i) {
                           m.nudge(1, 0);
                           s.advance(0.2);
                       }
                   },
                   1},
        UndoScript{"NudgesASecondApartDoNot",
                   [](EditorModel& m, ManualScheduler& s) {
                       m.nudge(1, 0);
                       s.advance(1.0);
                       m.nudge(1, 0);
                   },
                   2},
        UndoScript{"DifferentKeysDoNotMerge",
                   [](EditorModel& m, ManualScheduler&) {
                       m.nudge(1, 0);
                       m.editStyle("width", [](AnnotationStyle& st) { st.width = 9; });
                   },
                   2},
        UndoScript{"AGestureIsOneStep",
                   [](EditorModel& m, ManualScheduler&) {
                       m.beginGesture();
                       m.nudge(5, 0);
                       m.editStyle("width", [](AnnotationStyle& st) { st.width = 9; });
                       m.arrange(AnnotationDocument::Arrange::back);
                       m.nudge(0, 5);
                       m.endGesture();
                   },
                   1},
        UndoScript{"AGestureEndingWhereItBeganIsNone",
                   [](EditorModel& m, ManualScheduler&) {
                       m.beginGesture();
                       m.nudge(5, 0);
                       m.nudge(-5, 0);
                       m.endGesture();
                   },
                   0}),
    [](const auto& info) { return info.param.name; });

TEST_F(EditorModelFixture, EndGestureWithoutBeginRecordsNothingButStillPublishes) {
    Model model = open();
    int published = 0;
    model->addObserver([&] { ++published; });
    model->endGesture();
    EXPECT_FALSE(model->canUndo());
    EXPECT_EQ(published, 1);
}

TEST_F(EditorModelFixture, KeepsAHundredStepsAndANewEditEmptiesRedo) {
    Model model = open();
    for (int i = 0; i < 101; ++i) model->add({box(AnnotationKind::ellipse, Rect(i, i, 5, 5))}, false);
    EXPECT_EQ(model->history().undoStack().size(), 100u);
    model->undo();
    EXPECT_TRUE(model->canRedo());
    model->add({box(AnnotationKind::ellipse, Rect(0, 0, 9, 9))}, false);
    EXPECT_FALSE(model->canRedo());
}

TEST_F(EditorModelFixture, UndoWaitsForADragAndCommitsTypedTextFirst) {
    Model model = open();
    auto canvas = std::make_shared<FakeCanvas>();
    model->attachCanvas(canvas);
    model->add({box(AnnotationKind::rectangle, Rect(0, 0, 10, 10))}, false);
    canvas->drag = true;
    model->undo();
    EXPECT_EQ(model->doc().annotations.size(), 1u);

    canvas->drag = false;
    canvas->onFinishText = [&] {
        canvas->onFinishText = nullptr;
        model->commitText(std::nullopt, "입력 중", {20, 80}, AnnotationStyle::defaults(AnnotationKind::text));
    };
    model->undo();  // the text commit made during undo is the step undone
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    EXPECT_EQ(model->doc().annotations[0].kind, AnnotationKind::rectangle);
}

TEST_F(EditorModelFixture, UndoLeavesOnlySelectedIdsThatStillExist) {
    Model model = open();
    model->setTool(EditorTool::select);
    const Annotation a = box(AnnotationKind::rectangle, Rect(0, 0, 10, 10));
    model->add({a}, true);
    model->undo();
    EXPECT_TRUE(model->doc().annotations.empty());
    EXPECT_TRUE(model->selection().empty());

    // After an edit only the ids of items that are gone are dropped; the others stay selected.
    const Annotation b = box(AnnotationKind::ellipse, Rect(20, 0, 10, 10));
    model->add({a, b}, false);
    const Uuid gone = Uuid::random();
    model->setSelection({a.id, b.id, gone});
    model->nudge(1, 0);
    EXPECT_EQ(model->selection(), (std::unordered_set<Uuid>{a.id, b.id}));
}

// MARK: the adjusted picture

struct AdjustProbe {
    std::vector<Size> sources;
    std::function<Image(const Image&, const ImageAdjustments&)> fn() {
        return [this](const Image& source, const ImageAdjustments& a) {
            sources.push_back(source.pixelSize());
            // A 1×1 picture whose blue channel tells which exposure it was made for.
            return solidImage(1, 1, {uint8_t(a.exposure * 10), 0, 0, 255});
        };
    }
};

struct AdjustSize {
    int width, height;
    bool full;
};

class AdjustSizeTest : public EditorModelFixture, public ::testing::WithParamInterface<AdjustSize> {};

TEST_P(AdjustSizeTest, AdjustsAtFullSizeUpToTwelveMillionPixels) {
    AdjustProbe probe;
    EditorModel::Services s = services();
    s.adjust = probe.fn();
    Model model = open(solidImage(GetParam().width, GetParam().height), s);
    AnnotationDocument d = model->doc();
    d.adjustments.exposure = 1;
    model->commit(d);
    drain();
    ASSERT_EQ(probe.sources.size(), 1u);
    ASSERT_TRUE(model->adjustedFor());
    EXPECT_EQ(model->adjustedFor()->full, GetParam().full);
    const double pixels = probe.sources[0].width * probe.sources[0].height;
    if (GetParam().full) {
        EXPECT_EQ(probe.sources[0], (Size{double(GetParam().width), double(GetParam().height)}));
    } else {
        EXPECT_NEAR(pixels, 4'000'000, 8'000);
        EXPECT_NEAR(probe.sources[0].width / probe.sources[0].height, double(GetParam().width) / GetParam().height,
                    0.002);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AdjustSizeTest,
                         ::testing::Values(AdjustSize{4000, 3000, true}, AdjustSize{2557, 4693, false}));

TEST_F(EditorModelFixture, OnlyTheLatestAdjustmentLands) {
    AdjustProbe probe;
    EditorModel::Services s = services();
    s.adjust = probe.fn();
    Model model = open(solidImage(40, 30), s);
    AnnotationDocument d = model->doc();
    d.adjustments.exposure = 1;
    model->commit(d);
    d.adjustments.exposure = 2;
    model->commit(d);
    const int64_t key = model->previewImageKey();
    drain();
    EXPECT_EQ(probe.sources.size(), 2u);
    EXPECT_EQ(model->adjusted().pixel(0, 0).b, 20);
    EXPECT_EQ(model->adjustedFor()->settings.exposure, 2);
    EXPECT_EQ(model->previewImageKey(), key + 1);  // the dropped picture never replaced `adjusted`
}

TEST_F(EditorModelFixture, NeutralAdjustmentsShowTheBaseWithoutWork) {
    Model model = open();
    model->add({box(AnnotationKind::rectangle, Rect(0, 0, 10, 10))}, false);
    EXPECT_EQ(background->pending(), 0u);
    EXPECT_TRUE(model->adjusted().sharesStorageWith(model->base()));
    EXPECT_EQ(model->adjustedForAnalysis().pixel(0, 0), model->base().pixel(0, 0));
}

TEST_F(EditorModelFixture, AnAdjustmentFinishingAfterTheWindowClosedIsDropped) {
    Model model = open();
    AnnotationDocument d = model->doc();
    d.adjustments.saturation = 0;
    model->commit(d);
    model.reset();
    drain();  // runs the background work and its hop to the main thread without a model
    SUCCEED();
}

// MARK: message and analyses

TEST_F(EditorModelFixture, AMessageStaysThreeAndAHalfSecondsFromItsLastSetting) {
    Model model = open();
    model->setMessage("첫 번째");
    scheduler->advance(2);
    model->setMessage("두 번째");
    scheduler->advance(3.4);
    EXPECT_EQ(model->message(), "두 번째");
    scheduler->advance(0.2);
    EXPECT_EQ(model->message(), "");
}

TEST_F(EditorModelFixture, WordBoxesAreSearchedOnceAndDroppedWhenTheBaseChanged) {
    int searches = 0;
    EditorModel::Services s = services();
    s.wordBoxes = [&](const Image&) {
        ++searches;
        return std::vector<TextWordBox>{{Rect(10, 20, 30, 10), 0}};
    };
    Model model = open(solidImage(400, 300), s);
    model->prepareTextWords();
    model->prepareTextWords();
    drain();
    EXPECT_EQ(searches, 1);
    ASSERT_TRUE(model->textWords());
    // Top-left pixels of a 300-pixel-high picture become document space, y up.
    EXPECT_EQ(model->textWords()->at(0).rect, Rect(10, 270, 30, 10));

    EditorModel::Snapshot replaced = model->snapshot();
    replaced.base = solidImage(400, 300);
    model->apply(replaced);
    EXPECT_FALSE(model->textWords());
    model->prepareTextWords();
    EditorModel::Snapshot again = model->snapshot();
    again.base = solidImage(400, 300);
    model->apply(again);
    drain();
    EXPECT_EQ(searches, 2);
    EXPECT_FALSE(model->textWords());
}

TEST_F(EditorModelFixture, CropEdgesAreFoundInDocumentSpace) {
    // A dark left half: one strong column edge in the middle of the picture.
    ImageBuffer buffer(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) buffer.setPixel(x, y, x < 100 ? PixelBGRA{0, 0, 0, 255} : PixelBGRA{255, 255, 255, 255});
    EditorModel::Services s = services();
    s.scaleOf = [](const Url&) { return 2.0; };
    Model model = open(Image(std::move(buffer)), s);
    model->setTool(EditorTool::crop);
    drain();
    ASSERT_TRUE(model->edgeLines());
    ASSERT_FALSE(model->edgeLines()->xs.empty());
    EXPECT_NEAR(model->edgeLines()->xs.front(), 50, 0.5);  // pixel column 100 at scale 2
}

TEST_F(EditorModelFixture, ARestoredSessionShowsItsOwnPicture) {
    AnnotationDocument doc(Size{40, 30}, 1);
    doc.annotations.push_back(box(AnnotationKind::rectangle, Rect(1, 1, 5, 5)));
    const Image stored = solidImage(40, 30, {1, 2, 3, 255});
    sessions.store(file, doc, stored, Url::fileURL(dir.file("Shots/shot 편집.png")));
    Model model = open(solidImage(400, 300));
    EXPECT_EQ(model->doc(), doc);
    EXPECT_TRUE(model->base().sharesStorageWith(stored));
    EXPECT_EQ(model->savedURL(), Url::fileURL(dir.file("Shots/shot 편집.png")));
}

}  // namespace
