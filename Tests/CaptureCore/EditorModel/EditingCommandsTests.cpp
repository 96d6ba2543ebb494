// The editing commands: adding, text, deleting, duplicating, the annotation clipboard, style edits
// with their delayed save, image layers and stamps.
#include <zlib.h>

#include <filesystem>

#include "EditorModelFixture.h"

using namespace capture;
using namespace capture::test;

namespace {

using Model = std::shared_ptr<EditorModel>;

struct Commands : EditorModelFixture {
    Model model = open();
    Commands() { model->setTool(EditorTool::select); }
    size_t steps() const { return model->history().undoStack().size(); }
    std::vector<Annotation> added(size_t from) const {
        return {model->doc().annotations.begin() + std::ptrdiff_t(from), model->doc().annotations.end()};
    }
};

TEST_F(Commands, AddingNothingLeavesNoStepAndKeepsTheSelection) {
    const Annotation a = box(AnnotationKind::rectangle, Rect(0, 0, 10, 10));
    model->add({a}, true);
    model->add({}, true);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{a.id});
}

TEST_F(Commands, ABubbleTextGetsItsFrameFromTheTopLeftAndATailBelow) {
    measure = [](const std::string&, const AnnotationStyle&) { return Size{100, 30}; };
    AnnotationStyle bubble = AnnotationStyle::defaults(AnnotationKind::text);
    bubble.textStyle = TextBoxStyle::bubble;
    model->commitText(std::nullopt, "말풍선", {50, 200}, bubble);
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    const Annotation& t = model->doc().annotations[0];
    EXPECT_EQ(t.rect, Rect(50, 170, 100, 30));
    ASSERT_EQ(t.points.size(), 1u);
    EXPECT_EQ(t.points[0], (Point{80, 142}));
    EXPECT_TRUE(model->selection().empty());
}

TEST_F(Commands, BlankTextCreatesNothingAndDeletesAnExistingItem) {
    const AnnotationStyle plain = AnnotationStyle::defaults(AnnotationKind::text);
    // ASCII's white space, and Unicode's: no-break, ideographic, line and narrow no-break spaces.
    for (const char* blank : {" \n\t ", "\u00A0\u3000", "\u2028\u202F\u0085"}) {
        model->commitText(std::nullopt, blank, {0, 100}, plain);
        EXPECT_TRUE(model->doc().annotations.empty()) << blank;
    }
    EXPECT_EQ(steps(), 0u);

    model->commitText(std::nullopt, "  안녕 ", {0, 100}, plain);
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    EXPECT_EQ(model->doc().annotations[0].text, "  안녕 ");  // kept and measured with its spaces
    EXPECT_EQ(model->doc().annotations[0].rect.width(), 10.0 * std::string("  안녕 ").size());

    const Uuid id = model->doc().annotations[0].id;
    model->commitText(id, "\n", {0, 100}, plain);
    EXPECT_TRUE(model->doc().annotations.empty());
    EXPECT_EQ(steps(), 2u);
    model->commitText(Uuid::random(), "없는 항목", {0, 100}, plain);
    EXPECT_EQ(steps(), 2u);
}

TEST_F(Commands, EditingATextKeepsItsTopLeftAndItsOwnStyle) {
    const AnnotationStyle plain = AnnotationStyle::defaults(AnnotationKind::text);
    model->commitText(std::nullopt, "ab", {10, 100}, plain);
    const Uuid id = model->doc().annotations[0].id;
    AnnotationStyle big = plain;
    big.fontSize = 80;
    model->commitText(id, "abcd", {999, 999}, big);
    const Annotation& t = model->doc().annotations[0];
    EXPECT_EQ(t.rect, Rect(10, 100 - 1.25 * plain.fontSize, 40, 1.25 * plain.fontSize));
}

TEST_F(Commands, DeletingIdsNoLongerInTheDocumentOnlyClearsTheSelection) {
    model->setSelection({Uuid::random()});
    model->deleteSelection();
    EXPECT_EQ(steps(), 0u);
    EXPECT_TRUE(model->selection().empty());
}

TEST_F(Commands, DuplicatedCountersContinueTheNumbering) {
    const Annotation one = counter(1, {10, 10}), four = counter(4, {50, 50});
    model->add({one, four}, true);
    model->duplicateSelection();
    ASSERT_EQ(model->doc().annotations.size(), 4u);
    const auto copies = added(2);
    EXPECT_EQ(copies[0].number, 5);
    EXPECT_EQ(copies[1].number, 6);
    EXPECT_EQ(copies[0].rect.origin, (Point{22, -2}));
    EXPECT_EQ(model->selection(), (std::unordered_set<Uuid>{copies[0].id, copies[1].id}));
    EXPECT_EQ(steps(), 2u);
}

TEST_F(Commands, PastesStepTwelveUnitsEachAndANewCopyStartsOver) {
    const Annotation a = box(AnnotationKind::rectangle, Rect(100, 100, 20, 20));
    model->add({a}, true);
    model->copySelection();
    EXPECT_EQ(model->message(), EditorModel::kCopiedMessage);
    for (double n : {1, 2, 3}) {
        const size_t before = model->doc().annotations.size();
        model->paste();
        const auto pasted = added(before);
        ASSERT_EQ(pasted.size(), 1u);
        EXPECT_EQ(pasted[0].rect.origin, (Point{100 + 12 * n, 100 - 12 * n}));
        EXPECT_NE(pasted[0].id, a.id);
        EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{pasted[0].id});
    }
    model->setSelection({a.id});
    model->copySelection();
    const size_t before = model->doc().annotations.size();
    model->paste();
    EXPECT_EQ(added(before)[0].rect.origin, (Point{112, 88}));
}

TEST_F(Commands, PastingWhileCroppingSwitchesToSelectFirst) {
    model->add({counter(2)}, true);
    model->copySelection();
    model->setTool(EditorTool::crop);
    model->paste();
    EXPECT_EQ(model->tool(), EditorTool::select);
    EXPECT_FALSE(model->cropDraft());
    EXPECT_EQ(model->doc().annotations.back().number, 3);  // counters renumbered on paste
}

TEST_F(Commands, CopyingNothingCopiesThePictureAndKeepsThePasteCount) {
    model->add({box(AnnotationKind::rectangle, Rect(0, 0, 5, 5))}, true);
    model->copySelection();
    model->paste();
    model->setSelection({});
    model->copySelection();
    EXPECT_EQ(copiedImages, 1);
    EXPECT_EQ(model->pasteCount(), 1);
}

struct PasteCase {
    std::string name;
    std::string data;
    size_t added;
    bool message;
};

class PasteDataTest : public EditorModelFixture, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteDataTest, ReadsWhatItCanAndFallsBackOtherwise) {
    Model model = open();
    pasteboard.annotations = std::vector<uint8_t>(GetParam().data.begin(), GetParam().data.end());
    model->paste();
    EXPECT_EQ(model->doc().annotations.size(), GetParam().added);
    EXPECT_EQ(model->message() == EditorModel::kNothingToPasteMessage, GetParam().message);
}

std::string manyPoints(size_t n) {
    std::string s = R"([{"kind":"pen","points":[)";
    for (size_t i = 0; i < n; ++i) s += i ? ",[1,2]" : "[1,2]";
    return s + "]}]";
}

INSTANTIATE_TEST_SUITE_P(
    Data, PasteDataTest,
    ::testing::Values(
        PasteCase{"BadKindSkipped", R"([{"kind":"laser"},{"kind":"ellipse","rect":[[1,2],[3,4]]},7])", 1, false},
        PasteCase{"NoneReadable", R"([{"kind":"laser"},{"rect":[[1,2],[3,4]]}])", 0, false},
        PasteCase{"NotAnArray", R"({"kind":"ellipse"})", 0, true},
        PasteCase{"NotJson", "ellipse", 0, true},
        PasteCase{"AMillionPointsRefused", manyPoints(1'000'000), 0, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(Commands, APictureAloneBecomesASelectedLayerAtTheCanvasCentre) {
    pasteboard.pictureOnBoard = EditorPasteboard::Picture{solidImage(60, 40), Size{60, 40}};
    model->paste();
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    const Annotation& layer = model->doc().annotations[0];
    EXPECT_EQ(layer.kind, AnnotationKind::image);
    EXPECT_EQ(layer.rect, Rect(170, 130, 60, 40));
    ASSERT_TRUE(layer.asset);
    EXPECT_FALSE(assets.image(*layer.asset).isNull());
    EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{layer.id});
}

struct LayerSize {
    double pixelsW, pixelsH;
    Size points;
    Size canvas;
    Size expected;
};

class LayerSizeTest : public EditorModelFixture, public ::testing::WithParamInterface<LayerSize> {};

TEST_P(LayerSizeTest, ShrinksToFourFifthsOfTheCanvasButNeverGrows) {
    const LayerSize& row = GetParam();
    Model model = open(solidImage(int(row.canvas.width), int(row.canvas.height)));
    model->insertImage(solidImage(int(row.pixelsW), int(row.pixelsH)), row.points, std::nullopt);
    const Annotation& layer = model->doc().annotations.at(0);
    EXPECT_NEAR(layer.rect.width(), row.expected.width, 1e-9);
    EXPECT_NEAR(layer.rect.height(), row.expected.height, 1e-9);
    EXPECT_NEAR(layer.rect.midX(), row.canvas.width / 2, 1e-9);
    const Image stored = assets.image(*layer.asset);
    EXPECT_LE(std::max(stored.width(), stored.height()), EditorModel::kLayerMaxSide);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayerSizeTest,
                         ::testing::Values(LayerSize{5000, 3000, {0, 0}, {1000, 800}, {640, 384}},
                                           LayerSize{100, 50, {100, 50}, {125, 400}, {100, 50}},
                                           LayerSize{100, 50, {100, 50}, {20, 20}, {100, 50}},
                                           LayerSize{100, 50, {100, 50}, {100, 100}, {80, 40}},
                                           LayerSize{200, 100, {100, 50}, {1000, 1000}, {100, 50}}));

TEST_F(Commands, ALargeLayerIsStoredAtMostFourThousandPixelsOnItsLongerSide) {
    model->insertImage(solidImage(5000, 3000), {0, 0}, Point{0, 0});
    const Image stored = assets.image(*model->doc().annotations[0].asset);
    EXPECT_EQ(stored.width(), 4096);
}

TEST_F(Commands, StyleEditsChangeTheItemsAndTheirKindsToolStylesAndSaveOnce) {
    const Annotation r1 = box(AnnotationKind::rectangle, Rect(0, 0, 10, 10));
    const Annotation r2 = box(AnnotationKind::rectangle, Rect(20, 0, 10, 10));
    Annotation arrow(Uuid::random(), AnnotationKind::arrow, Rect(), {{0, 0}, {30, 30}});
    model->add({r1, r2, arrow}, true);
    for (double w : {5, 6, 7}) {
        model->editStyle("width", [w](AnnotationStyle& s) { s.width = w; });
        scheduler->advance(0.3);
    }
    EXPECT_EQ(steps(), 2u);  // the add, and one merged width edit
    for (const Annotation& a : model->doc().annotations) EXPECT_EQ(a.style.width, 7);
    EXPECT_EQ(model->style(AnnotationKind::rectangle).width, 7);
    EXPECT_EQ(model->style(AnnotationKind::arrow).width, 7);
    EXPECT_EQ(model->style(AnnotationKind::ellipse).width, AnnotationStyle::defaults(AnnotationKind::ellipse).width);
    EXPECT_FALSE(storedPrefs().toolStyles.count("rectangle"));  // 0.3 s after the last edit
    scheduler->advance(0.31);
    EXPECT_EQ(storedPrefs().toolStyles.at("rectangle").width, 7);
    EXPECT_EQ(storedPrefs().toolStyles.at("arrow").width, 7);
}

TEST_F(Commands, WithoutSyncOnlyTheItemsChangeAndNothingIsSaved) {
    storePrefs([](EditorPreferences& p) { p.syncToolDefaults = false; });
    model->reloadPreferences();
    model->add({box(AnnotationKind::rectangle, Rect(0, 0, 10, 10))}, true);
    model->editStyle("width", [](AnnotationStyle& s) { s.width = 11; });
    scheduler->advance(1);
    EXPECT_EQ(model->doc().annotations[0].style.width, 11);
    EXPECT_NE(model->style(AnnotationKind::rectangle).width, 11);
    EXPECT_TRUE(storedPrefs().toolStyles.empty());
}

TEST_F(Commands, AStyleEditWithNothingSelectedUnderSelectStillSaves) {
    model->editStyle("width", [](AnnotationStyle& s) { s.width = 30; });
    EXPECT_EQ(scheduler->activeTimers(), 1u);
    scheduler->advance(0.6);
    const EditorPreferences stored = storedPrefs();
    EXPECT_EQ(stored.toolStyles.size(), allCases<AnnotationKind>().size());
    for (const auto& [kind, style] : stored.toolStyles) EXPECT_NE(style.width, 30) << kind;
}

TEST_F(Commands, ACountersNewFontSizeMakesItASquareAroundItsCentre) {
    Annotation c = counter(1, {100, 100});  // 24 × 24, centre (112, 112)
    c.style.fontSize = 24;
    model->add({c}, true);
    model->editStyle("fontSize", [](AnnotationStyle& s) { s.fontSize = 32; });
    EXPECT_EQ(model->doc().annotations[0].rect, Rect(96, 96, 32, 32));
}

TEST_F(Commands, ChoosingStampsKeepsSixteenRecentOnesMostRecentFirst) {
    for (int i = 0; i < 16; ++i) model->chooseStamp({StampKind::badge, std::string("s").append(std::to_string(i))});
    model->chooseStamp({StampKind::badge, "s13"});  // third most recent moves to the front
    auto recent = storedPrefs().recentStamps;
    ASSERT_EQ(recent.size(), 16u);
    EXPECT_EQ(recent[0].value, "s13");
    EXPECT_EQ(recent[1].value, "s15");
    EXPECT_EQ(recent[2].value, "s14");
    model->chooseStamp({StampKind::emoji, "🔥"});
    recent = storedPrefs().recentStamps;
    ASSERT_EQ(recent.size(), 16u);
    EXPECT_EQ(recent.front().value, "🔥");
    EXPECT_EQ(recent.back().value, "s1");  // s0, the oldest, went
    EXPECT_EQ(model->prefs().recentStamps, recent);
    EXPECT_EQ(model->tool(), EditorTool::stamp);
    EXPECT_EQ(model->makeStamp(Rect(0, 0, 40, 40)).text, "🔥");
}

TEST_F(Commands, AnImportedStampIsWrittenAsAPngAndChosen) {
    const std::string picture = dir.file("pick.png");
    ASSERT_FALSE(writeFileAtomically(picture, PngCodec::encode(solidImage(2000, 1000))));
    EditorModel::Services s = services();
    std::string asked;
    s.choosePicture = [&](const std::string& message) {
        asked = message;
        return std::optional<Url>(Url::fileURL(picture));
    };
    Model m = open(solidImage(100, 100), s);
    m->chooseStampImage();
    EXPECT_EQ(asked, EditorModel::kStampPanelMessage);
    ASSERT_EQ(m->stamp().kind, StampKind::image);
    const std::string name = m->stamp().value;
    EXPECT_TRUE(AnnotationClipboard::type.size() > 0 && EditorAssets::isAssetName(name));
    EXPECT_TRUE(std::filesystem::exists(dir.file("Stamps/" + name + ".png")));
    EXPECT_EQ(assets.image(name).width(), 1024);
    EXPECT_EQ(storedPrefs().recentStamps.front(), (StampChoice{StampKind::image, name}));
    EXPECT_EQ(m->tool(), EditorTool::stamp);
    const Annotation placed = m->makeStamp(Rect(0, 0, 50, 50));
    EXPECT_EQ(placed.asset, name);
    EXPECT_EQ(placed.text, "");
}

TEST_F(Commands, AnUnreadablePictureSaysSoAndInsertsNothing) {
    EditorModel::Services s = services();
    s.choosePicture = [&](const std::string&) { return std::optional<Url>(Url::fileURL(dir.write("bad.png", "x"))); };
    Model m = open(solidImage(100, 100), s);
    m->chooseImageLayer();
    EXPECT_EQ(m->message(), "이미지 파일을 열 수 없어요.");
    EXPECT_TRUE(m->doc().annotations.empty());
    m->chooseStampImage();
    EXPECT_EQ(m->stamp().kind, StampKind::badge);
}

}  // namespace

namespace {

TEST_F(EditorModelFixture, AStyleChangedJustBeforeClosingIsStillSaved) {
    auto model = open();
    model->setTool(EditorTool::pen);
    model->editStyle("width", [](AnnotationStyle& s) { s.width = 13; });
    model.reset();
    scheduler->advance(0.6);
    EXPECT_EQ(storedPrefs().toolStyles.at("pen").width, 13);
}

TEST_F(EditorModelFixture, ADamagedPreferenceKeyKeepsTheOthers) {
    storePrefs([](EditorPreferences& p) {
        p.lastTool = "pen";
        p.recentStamps = {{StampKind::emoji, "✅"}};
    });
    // Another version wrote a number where a flag belongs.
    Json stored = coding::parse(*defaults->data(EditorPreferences::kDefaultsKey));
    stored["syncToolDefaults"] = 3;
    const std::string text = stored.dump();
    defaults->setData(EditorPreferences::kDefaultsKey, std::vector<uint8_t>(text.begin(), text.end()));
    const EditorPreferences prefs = storedPrefs();
    EXPECT_TRUE(prefs.syncToolDefaults);
    EXPECT_EQ(prefs.lastTool, "pen");
    EXPECT_EQ(prefs.recentStamps.size(), 1u);
}

}  // namespace

namespace {

// A PNG whose header claims width × height and holds nothing else.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
    for (uint8_t v : {8, 6, 0, 0, 0}) b.push_back(v);
    const uLong crc = crc32(crc32(0, nullptr, 0), b.data() + 12, 17);
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(crc >> shift));
    return b;
}

TEST_F(EditorModelFixture, APictureBeyondTheEditorsLimitsIsRefusedBeforeItIsRead) {
    const std::string huge = dir.file("huge.png");
    ASSERT_FALSE(writeFileAtomically(huge, pngHeaderOnly(16000, 16000)));  // 256 MP, over 160 MP
    int reads = 0;
    EditorModel::Services s = services();
    s.readImage = [&](const Url& f) {
        ++reads;
        return CaptureFiles::readImage(f);
    };
    s.choosePicture = [&](const std::string&) { return std::optional<Url>(Url::fileURL(huge)); };
    auto model = open(solidImage(100, 100), s);
    model->chooseImageLayer();
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(model->message(), "이미지 파일을 열 수 없어요.");
    EXPECT_TRUE(model->doc().annotations.empty());
}

}  // namespace
