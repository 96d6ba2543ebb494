// The document's backdrop and the canvas presets kept in the editor preferences.
#include "CaptureCore/Editor/EditorSidebarEdits.h"
#include "EditorModelFixture.h"

using namespace capture;
using capture::test::EditorModelFixture;
using capture::test::FakeCanvas;
using capture::test::solidImage;

namespace {

struct Presets : EditorModelFixture {
    std::shared_ptr<FakeCanvas> canvas = std::make_shared<FakeCanvas>();
    std::optional<Url> chosen;

    std::shared_ptr<EditorModel> openWithPicker() {
        EditorModel::Services s = services();
        s.choosePicture = [this](const std::string&) { return chosen; };
        s.readImage = [](const Url& url) { return CaptureFiles::readImage(url); };
        auto model = open(solidImage(400, 300), std::move(s));
        drain();
        model->attachCanvas(canvas);
        return model;
    }

    static Backdrop gradient(int index, double padding) {
        Backdrop b;
        b.kind = BackdropKind::gradient;
        b.gradient = index;
        b.padding = padding;
        return b;
    }
};

}  // namespace

TEST_F(Presets, TheSameBackdropTwiceIsOneStepAndStillFits) {
    auto model = openWithPicker();
    model->applyBackdrop(gradient(2, 40));
    model->applyBackdrop(gradient(2, 40));
    EXPECT_EQ(model->history().undoStack().size(), 1u);
    EXPECT_EQ(canvas->fits, 2);
    EXPECT_TRUE(canvas->fit);
    model->undo();
    EXPECT_EQ(model->doc().backdrop.kind, BackdropKind::none);
}

TEST_F(Presets, APickedPictureBecomesTheImageBackdropKeepingTheRest) {
    auto model = openWithPicker();
    model->applyBackdrop(gradient(1, 64));
    const std::string file = dir.file("wide.png");
    ASSERT_FALSE(writeFileAtomically(
        file, PngCodec::encode(solidImage(6000, 4000, {10, 20, 30, 255}), PngCodec::Options{})));
    chosen = Url::fileURL(file);
    model->chooseBackdropImage();
    const Backdrop& b = model->doc().backdrop;
    ASSERT_EQ(b.kind, BackdropKind::image);
    ASSERT_TRUE(b.imageAsset);
    EXPECT_EQ(b.padding, 64) << "every other field stays";
    EXPECT_EQ(b.gradient, 1);
    const Image stored = assets.image(*b.imageAsset);
    EXPECT_EQ(stored.width(), 2560);
    EXPECT_EQ(stored.height(), 1706);
    // On disk beside the stamps, so a preset naming it draws it after a restart.
    EditorAssets restarted;
    restarted.setStampsFolder(Url::fileURL(dir.file("Stamps")));
    EXPECT_EQ(restarted.stampImage(*b.imageAsset).width(), 2560);
    model->undo();
    EXPECT_EQ(model->doc().backdrop.kind, BackdropKind::gradient);

    chosen = Url::fileURL(dir.write("broken.png", "no picture"));
    model->chooseBackdropImage();
    EXPECT_EQ(model->message(), "이미지 파일을 열 수 없어요.");
    chosen.reset();
    model->chooseBackdropImage();  // cancelled: nothing
    EXPECT_EQ(model->doc().backdrop.kind, BackdropKind::gradient);
}

TEST_F(Presets, APictureThatCannotBeKeptSaysSoAsABackdropAndChangesNothing) {
    auto model = openWithPicker();
    // Where the pictures are kept is taken by a file: the folder cannot be made.
    dir.write("Stamps", "not a folder");
    const std::string file = dir.file("small.png");
    ASSERT_FALSE(writeFileAtomically(file, PngCodec::encode(solidImage(40, 30), PngCodec::Options{})));
    chosen = Url::fileURL(file);
    model->chooseBackdropImage();
    EXPECT_EQ(model->message(), "배경 이미지를 저장하지 못했어요.");
    EXPECT_EQ(model->doc().backdrop.kind, BackdropKind::none);
    EXPECT_EQ(model->history().undoStack().size(), 0u);
}

TEST(PresetNames, TheSaveButtonWantsMoreThanSpacesAndTabs) {
    struct Case {
        const char* name;
        bool enabled;
    } cases[] = {{"발표", true},     {"  \t", false},     {"\u3000\u00A0\u202F", false},
                 {" 발표 ", true},   {"\n", true} /* line breaks count here; the save trims them */,
                 {"", false}};
    for (const Case& c : cases) EXPECT_EQ(SidebarEdits::canSavePreset(c.name), c.enabled) << c.name;
}

TEST_F(Presets, SavingReplacingDeletingAndTheDefaultMark) {
    auto model = openWithPicker();
    model->applyBackdrop(gradient(3, 20));
    model->savePreset("발표");
    model->applyBackdrop(gradient(5, 30));
    model->savePreset("  발표\n");
    EXPECT_EQ(model->message(), "‘발표’ 프리셋을 저장했어요.");
    model->savePreset("   ");
    model->savePreset("\u3000\u00A0\n");  // Unicode's spaces are as blank as ASCII's
    model->savePreset("Talk");
    model->savePreset("talk");
    std::vector<CanvasPreset> presets = storedPrefs().presets;
    ASSERT_EQ(presets.size(), 3u) << "replaced in place; names compare exactly";
    EXPECT_EQ(presets[0].name, "발표");
    EXPECT_EQ(presets[0].backdrop.gradient, 5);
    EXPECT_EQ(model->prefs().presets, presets) << "this editor reads the store again";

    model->setDefaultPreset(presets[1]);
    model->setDefaultPreset(presets[0]);
    EXPECT_EQ(storedPrefs().defaultPresetID, presets[0].id) << "one default at most";
    model->deletePreset(presets[2]);
    EXPECT_EQ(storedPrefs().defaultPresetID, presets[0].id);
    model->deletePreset(presets[0]);
    EXPECT_FALSE(storedPrefs().defaultPresetID);
    EXPECT_EQ(storedPrefs().presets.size(), 1u);
    EXPECT_EQ(model->doc().backdrop.gradient, 5) << "presets never change the document";
}
