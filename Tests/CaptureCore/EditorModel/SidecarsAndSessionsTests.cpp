// Edit sidecars and sessions: saving and reopening editable, staleness, moves, the session limit,
// keeping unsaved sessions at quit, and the default preset of new captures.
#include <sys/time.h>

#include <filesystem>

#include "EditorModelFixture.h"

using namespace capture;
using namespace capture::test;
namespace fs = std::filesystem;

namespace {

void touch(const std::string& path, double secondsLater) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const double t = double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9 + secondsLater;
    struct timeval times[2];
    for (auto& v : times) {
        v.tv_sec = time_t(t);
        v.tv_usec = suseconds_t((t - double(v.tv_sec)) * 1e6);
    }
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// What the renderer's export gives in size: the picture with its backdrop, filled flat.
Image flattenBySize(const AnnotationDocument& doc, const Image&, bool autoExpand) {
    const auto px = doc.pixelSize(doc.pixelAligned(doc.outerRect(autoExpand)));
    return solidImage(int(px.width), int(px.height), {200, 10, 10, 255});
}

struct Sidecars : EditorModelFixture {
    std::string writePng(const std::string& name, const Image& image) {
        const std::string path = dir.file(name);
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_FALSE(writeFileAtomically(path, PngCodec::encode(image)));
        return path;
    }
    AnnotationDocument docWithAssets(const Image& base) {
        AnnotationDocument doc(base.width(), base.height(), 1);
        Annotation layer(Uuid::random(), AnnotationKind::image, Rect(10, 10, 20, 20));
        layer.asset = "LAYER-1";
        doc.annotations.push_back(layer);
        doc.annotations.push_back(Annotation(Uuid::random(), AnnotationKind::arrow, Rect(), {{1, 1}, {30, 30}}));
        doc.backdrop.imageAsset = "BACKDROP-1";
        assets.setImage("LAYER-1", solidImage(8, 8, {0, 255, 0, 255}));
        assets.setImage("BACKDROP-1", solidImage(4, 4, {255, 0, 0, 255}));
        return doc;
    }
    Url saved(const std::string& path) { return Url::fileURL(path); }
};

TEST_F(Sidecars, ASavedCopyReopensWithItsItemsOverTheUnflattenedBase) {
    const Image base = solidImage(64, 48, {9, 9, 9, 255});
    const AnnotationDocument doc = docWithAssets(base);
    const std::string copy = writePng("Shots/shot 편집.png", solidImage(64, 48, {200, 0, 0, 255}));
    sidecars.write(saved(copy), doc, base);
    sidecars.waitForWrites();

    EditorAssets fresh;
    EditorSidecars reader(EditorSidecars::Options{dir.file("Sidecars"), main, &fresh, nullptr, {}});
    auto restored = reader.read(saved(copy), Size{64, 48});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc, doc);
    EXPECT_EQ(restored->base.pixel(3, 3), (PixelBGRA{9, 9, 9, 255}));
    EXPECT_EQ(fresh.image("LAYER-1").pixel(0, 0), (PixelBGRA{0, 255, 0, 255}));
    EXPECT_EQ(fresh.image("BACKDROP-1").width(), 4);

    // Through a new editor on the copy: the document, not the flattened pixels.
    auto model = EditorModel::create(saved(copy), CaptureFiles::readImage(saved(copy)), [](const MediaItem&) {},
                                     [] {}, services());
    EXPECT_EQ(model->doc(), doc);
    EXPECT_EQ(model->base().pixel(0, 0), (PixelBGRA{9, 9, 9, 255}));
    EXPECT_FALSE(model->savedURL());
}

TEST_F(Sidecars, ATouchedFileMakesItsSidecarStale) {
    const Image base = solidImage(20, 20);
    const std::string copy = writePng("a.png", base);
    sidecars.write(saved(copy), AnnotationDocument(20, 20, 1), base);
    sidecars.waitForWrites();
    ASSERT_TRUE(sidecars.read(saved(copy)));
    touch(copy, 0.02);
    EXPECT_FALSE(sidecars.read(saved(copy)));
}

struct PixelCase {
    std::string name;
    Size declared;   // the document's image size (scale 1)
    Size file;       // the decoded file
    bool backdrop;
    bool used;
};

class SidecarPixels : public Sidecars, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(SidecarPixels, ABaseThatDoesNotFitTheFileIsStale) {
    const PixelCase& row = GetParam();
    const Image base = solidImage(40, 30);
    AnnotationDocument doc(row.declared, 1);
    if (row.backdrop) {
        doc.backdrop.kind = BackdropKind::solid;
        doc.backdrop.padding = 10;  // 40 × 30 flattens to 60 × 50
    }
    const std::string copy = writePng("p.png", solidImage(int(row.file.width), int(row.file.height)));
    sidecars.write(saved(copy), doc, base);
    sidecars.waitForWrites();
    EXPECT_EQ(sidecars.read(saved(copy), row.file).has_value(), row.used);
}

INSTANTIATE_TEST_SUITE_P(Cases, SidecarPixels,
                         ::testing::Values(PixelCase{"TheBaseItself", {40, 30}, {40, 30}, false, true},
                                           PixelCase{"FlattenedWithBackdrop", {40, 30}, {60, 50}, true, true},
                                           PixelCase{"TheBaseQuarterTurned", {40, 30}, {30, 40}, false, true},
                                           PixelCase{"AnotherPicture", {40, 30}, {41, 30}, false, false},
                                           PixelCase{"BaseNotWhatTheDocumentSays", {80, 60}, {80, 60}, false, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Sidecars, TwoQuickWritesLandInOrder) {
    const Image base = solidImage(10, 10);
    const std::string copy = writePng("q.png", base);
    AnnotationDocument first(10, 10, 1), second(10, 10, 1);
    second.annotations.push_back(box(AnnotationKind::ellipse, Rect(1, 1, 3, 3)));
    sidecars.write(saved(copy), first, base);
    sidecars.write(saved(copy), second, base);
    auto restored = sidecars.read(saved(copy));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc, second);
}

TEST_F(Sidecars, AMissingFileWritesNoSidecar) {
    sidecars.write(Url::fileURL(dir.file("gone.png")), AnnotationDocument(10, 10, 1), solidImage(10, 10));
    sidecars.waitForWrites();
    EXPECT_FALSE(fs::exists(dir.file("Sidecars")));
}

// An opening editor's sidecar is read ahead off the main thread; restoring then takes what was
// read and does not read again, and an in-memory session still comes first.
TEST_F(Sidecars, ASidecarReadAheadStandsInForTheReadAtStart) {
    const Image base = solidImage(10, 10);
    const std::string file = writePng("ahead.png", base);
    AnnotationDocument doc(10, 10, 1);
    doc.annotations.push_back(counter(5));
    sidecars.write(saved(file), doc, base);
    sidecars.waitForWrites();

    EditorSessions::ReadAhead ahead;
    std::thread reader([&] { ahead = sessions.readAhead(saved(file), Size{10, 10}); });
    reader.join();
    ASSERT_TRUE(ahead.sidecar);
    fs::remove_all(sidecars.root());
    auto restored = sessions.restore(saved(file), Size{10, 10}, &ahead);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc, doc);
    EXPECT_FALSE(sessions.restore(saved(file), Size{10, 10})) << "without it, the sidecar is read, and it is gone";

    // Read ahead and found none: the sidecar written since is not read at start.
    sidecars.write(saved(file), doc, base);
    sidecars.waitForWrites();
    const EditorSessions::ReadAhead nothing;
    EXPECT_FALSE(sessions.restore(saved(file), Size{10, 10}, &nothing));
    EXPECT_TRUE(sessions.restore(saved(file), Size{10, 10}));
    AnnotationDocument edited(10, 10, 1);
    sessions.store(saved(file), edited, base, std::nullopt);
    ASSERT_TRUE(sessions.restore(saved(file), Size{10, 10}, &ahead));
    EXPECT_EQ(sessions.restore(saved(file), Size{10, 10}, &ahead)->doc, edited) << "the session of this process wins";
}

// A rename comes from the UI thread: it is queued behind the sidecar writes instead of waiting for
// them, and still lands after them, so the sidecar written before it follows the file.
TEST_F(Sidecars, ARenameDoesNotWaitForTheQueuedWrites) {
    // A base whose PNG takes the queue a good while to encode.
    ImageBuffer noise(3000, 3000);
    uint32_t seed = 5;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, PixelBGRA{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), 255});
        }
    const Image base(std::move(noise));
    const std::string from = writePng("slow.png", base);
    const std::string to = dir.file("renamed.png");
    sidecars.write(saved(from), AnnotationDocument(3000, 3000, 1), base);
    fs::rename(from, to);
    sidecars.fileMoved(saved(from), saved(to));
    EXPECT_FALSE(fs::exists(sidecars.store().folder(to))) << "returned while the write was still queued";
    sidecars.waitForWrites();
    EXPECT_TRUE(fs::exists(sidecars.store().folder(to)));
    EXPECT_FALSE(fs::exists(sidecars.store().folder(from)));
}

TEST_F(Sidecars, ARenameKeepsBothSidecarAndSession) {
    const Image base = solidImage(10, 10);
    const std::string from = writePng("old.png", base);
    AnnotationDocument doc(10, 10, 1);
    doc.annotations.push_back(counter(3));
    sidecars.write(saved(from), doc, base);
    sidecars.waitForWrites();
    sessions.store(saved(from), doc, base, std::nullopt);
    const std::string to = dir.file("new.png");
    fs::rename(from, to);
    sidecars.fileMoved(saved(from), saved(to));
    sidecars.waitForWrites();
    main->drain();
    EXPECT_FALSE(sessions.contains(saved(from)));
    ASSERT_TRUE(sessions.restore(saved(to)));
    EditorSessions other(&sidecars);
    auto fromSidecar = other.restore(saved(to), Size{10, 10});
    ASSERT_TRUE(fromSidecar);
    EXPECT_EQ(fromSidecar->doc, doc);
}

// MARK: sessions

TEST_F(Sidecars, ThirteenStoresKeepTwelveAndDropTheLeastRecentlyStored) {
    std::vector<Url> files;
    for (int i = 0; i < 13; ++i) files.push_back(saved(writePng("s" + std::to_string(i) + ".png", solidImage(4, 4))));
    for (int i = 0; i < 12; ++i) sessions.store(files[i], AnnotationDocument(4, 4, 1), solidImage(4, 4), std::nullopt);
    sessions.store(files[0], AnnotationDocument(4, 4, 1), solidImage(4, 4), std::nullopt);  // stored again: newest
    sessions.store(files[12], AnnotationDocument(4, 4, 1), solidImage(4, 4), std::nullopt);
    EXPECT_EQ(sessions.count(), 12u);
    EXPECT_TRUE(sessions.contains(files[12]));
    EXPECT_TRUE(sessions.contains(files[0]));
    EXPECT_FALSE(sessions.contains(files[1]));
}

TEST_F(Sidecars, AnOpenEditorsSessionIsNeverDropped) {
    std::vector<Url> files;
    for (int i = 0; i < 14; ++i) files.push_back(saved(writePng("o" + std::to_string(i) + ".png", solidImage(4, 4))));
    const int token = sessions.editorOpened(files[0]);
    for (int i = 0; i < 14; ++i) sessions.store(files[i], AnnotationDocument(4, 4, 1), solidImage(4, 4), std::nullopt);
    EXPECT_EQ(sessions.count(), 12u);
    EXPECT_TRUE(sessions.contains(files[0]));
    EXPECT_FALSE(sessions.contains(files[1]));
    EXPECT_FALSE(sessions.contains(files[2]));
    sessions.editorClosed(token);
    sessions.store(saved(writePng("o14.png", solidImage(4, 4))), AnnotationDocument(4, 4, 1), solidImage(4, 4),
                   std::nullopt);
    EXPECT_FALSE(sessions.contains(files[0]));
}

// A session keeps only pixels the file does not have: an editor closed over the file's own picture
// leaves none behind (twelve of them at 4K were 400 MB), one whose picture was replaced keeps it.
TEST_F(Sidecars, ASessionHoldsNoPixelsTheFileAlreadyHas) {
    file = saved(writePng("Shots/own.png", solidImage(40, 30)));
    const Image decoded = solidImage(40, 30, {9, 8, 7, 255});
    {
        auto model = open(decoded);
        model->add({box(AnnotationKind::rectangle, Rect(2, 2, 8, 8))}, false);
        model->storeSession();
    }
    EXPECT_EQ(sessions.count(), 1u);
    EXPECT_EQ(sessions.pixelBytes(), 0u) << "the file's own picture is not kept";
    {
        const Image again = solidImage(40, 30, {9, 8, 7, 255});
        auto model = open(again);
        ASSERT_EQ(model->doc().annotations.size(), 1u) << "the edits come back";
        EXPECT_TRUE(model->base().sharesStorageWith(again)) << "over the picture decoded from the file";
        model->rotate(true);
        model->storeSession();
    }
    EXPECT_EQ(sessions.pixelBytes(), size_t(30 * 40 * 4)) << "a replaced picture is the session's own";
    auto model = open(solidImage(40, 30));
    EXPECT_EQ(model->base().pixelSize(), (Size{30, 40})) << "the rotated picture comes back";
}

TEST_F(Sidecars, QuittingKeepsASessionWithoutPixelsOverItsFilesPicture) {
    const Image picture = solidImage(30, 20, {0, 0, 200, 255});
    const std::string edited = writePng("lean.png", picture);
    const std::string untouched = writePng("untouched.png", picture);
    AnnotationDocument doc(30, 20, 1);
    doc.annotations.push_back(box(AnnotationKind::rectangle, Rect(2, 2, 8, 8)));
    sessions.store(saved(edited), doc, Image(), std::nullopt);
    sessions.store(saved(untouched), AnnotationDocument(30, 20, 1), Image(), std::nullopt);
    EXPECT_EQ(sessions.keepAsSidecars(), 1u) << "a session with nothing drawn and no pixels is the file itself";
    EditorSessions nextRun(&sidecars);
    auto restored = nextRun.restore(saved(edited), Size{30, 20});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc, doc);
    ASSERT_EQ(restored->base.pixelSize(), (Size{30, 20}));
    EXPECT_EQ(restored->base.pixel(5, 5), picture.pixel(5, 5)) << "the sidecar's base is the file's picture";
    EXPECT_FALSE(nextRun.restore(saved(untouched), Size{30, 20}));
}

TEST_F(Sidecars, ASessionOfAChangedFileGivesWayToItsSidecar) {
    const Image base = solidImage(10, 10);
    const std::string path = writePng("c.png", base);
    AnnotationDocument unsaved(10, 10, 1);
    unsaved.annotations.push_back(counter(9));
    sessions.store(saved(path), unsaved, base, std::nullopt);
    ASSERT_TRUE(sessions.restore(saved(path)));
    touch(path, 1);
    EXPECT_FALSE(sessions.restore(saved(path)));
    EXPECT_TRUE(sessions.contains(saved(path)));  // a stale session stays until replaced
}

TEST_F(Sidecars, QuittingKeepsUnsavedSessionsAsSidecars) {
    const Image base = solidImage(30, 20);
    const std::string edited = writePng("edited.png", base);
    const std::string alreadySaved = writePng("saved.png", base);
    const std::string changed = writePng("changed.png", base);
    AnnotationDocument doc(30, 20, 1);
    doc.annotations.push_back(box(AnnotationKind::rectangle, Rect(2, 2, 8, 8)));
    sessions.store(saved(edited), doc, base, std::nullopt);
    sessions.store(saved(alreadySaved), doc, base, std::nullopt);
    sidecars.write(saved(alreadySaved), doc, base);
    sidecars.waitForWrites();
    main->drain();
    sessions.store(saved(changed), doc, base, std::nullopt);
    touch(changed, 2);

    EXPECT_EQ(sessions.keepAsSidecars(), 1u);
    // The next run of the application opens the file where the user stopped.
    EditorSessions nextRun(&sidecars);
    auto restored = nextRun.restore(saved(edited), Size{30, 20});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc, doc);
    EXPECT_FALSE(nextRun.restore(saved(changed), Size{30, 20}));
}

// MARK: the default preset

struct Preset : Sidecars {
    EditorSidecars presetting{EditorSidecars::Options{dir.file("Sidecars"), main, &assets, nullptr, flattenBySize}};
    EditorPreferences prefs = [] {
        EditorPreferences p;
        CanvasPreset gradient;
        gradient.name = "그라데이션";
        gradient.backdrop.kind = BackdropKind::gradient;
        gradient.backdrop.padding = 20;
        p.presets = {gradient};
        p.defaultPresetID = gradient.id;
        p.applyDefaultPresetToNewCaptures = true;
        return p;
    }();
    std::vector<std::string> presetLeftovers() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.file("Shots")))
            if (e.path().filename().string().rfind(".preset-", 0) == 0) out.push_back(e.path().string());
        return out;
    }
};

TEST_F(Preset, ReplacesTheCaptureAndKeepsItEditable) {
    const std::string capture = writePng("Shots/capture.png", solidImage(100, 80, {1, 2, 3, 255}));
    ASSERT_TRUE(presetting.applyDefaultPreset(saved(capture), prefs));
    const Image replaced = CaptureFiles::readImage(saved(capture));
    EXPECT_EQ(replaced.pixelSize(), (Size{140, 120}));
    EXPECT_EQ(replaced.pixel(0, 0), (PixelBGRA{200, 10, 10, 255}));
    auto restored = presetting.read(saved(capture), replaced.pixelSize());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc.backdrop, prefs.presets[0].backdrop);
    EXPECT_EQ(restored->base.pixelSize(), (Size{100, 80}));
    EXPECT_EQ(restored->base.pixel(5, 5), (PixelBGRA{1, 2, 3, 255}));
    EXPECT_TRUE(presetLeftovers().empty());
}

TEST_F(Preset, KeepsTheFilesOwnFormat) {
    const std::string capture = dir.file("Shots/capture.jpg");
    fs::create_directories(dir.file("Shots"));
    ASSERT_FALSE(writeFileAtomically(
        capture, ImageExport::encode(solidImage(50, 40), CaptureImageFormat::jpeg, 0.9, 1).data));
    ASSERT_TRUE(presetting.applyDefaultPreset(saved(capture), prefs));
    auto bytes = readFileBytes(capture);
    ASSERT_TRUE(bytes && bytes->size() > 3);
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xD8);
}

struct PresetOff {
    std::string name;
    std::function<void(EditorPreferences&)> change;
};

class PresetNotApplied : public Preset, public ::testing::WithParamInterface<PresetOff> {};

TEST_P(PresetNotApplied, LeavesTheFileUntouched) {
    const std::string capture = writePng("Shots/capture.png", solidImage(30, 30));
    const auto before = readFileBytes(capture);
    GetParam().change(prefs);
    EXPECT_FALSE(presetting.applyDefaultPreset(saved(capture), prefs));
    EXPECT_EQ(readFileBytes(capture), before);
    EXPECT_FALSE(fs::exists(dir.file("Sidecars")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresetNotApplied,
    ::testing::Values(PresetOff{"OptionOff", [](EditorPreferences& p) { p.applyDefaultPresetToNewCaptures = false; }},
                      PresetOff{"NoDefault", [](EditorPreferences& p) { p.defaultPresetID.reset(); }},
                      PresetOff{"UnknownDefault", [](EditorPreferences& p) { p.defaultPresetID = Uuid::random(); }},
                      PresetOff{"BackdropNone",
                                [](EditorPreferences& p) { p.presets[0].backdrop.kind = BackdropKind::none; }}),
    [](const auto& info) { return info.param.name; });

TEST_F(Preset, AFailureLeavesNoTemporaryAndTheCaptureAsItWas) {
    const std::string capture = writePng("Shots/capture.png", solidImage(30, 30));
    const auto before = readFileBytes(capture);
    // The sidecar root is a plain file: the sidecar write fails after the temporary was written.
    ASSERT_FALSE(writeFileAtomically(dir.file("Sidecars"), std::vector<uint8_t>{1}));
    EXPECT_FALSE(presetting.applyDefaultPreset(saved(capture), prefs));
    EXPECT_EQ(readFileBytes(capture), before);
    EXPECT_TRUE(presetLeftovers().empty());
}

TEST_F(Preset, AnUnreadableCaptureIsLeftAlone) {
    const std::string capture = dir.write("Shots/capture.png", "no image");
    EXPECT_FALSE(presetting.applyDefaultPreset(saved(capture), prefs));
    EXPECT_TRUE(presetLeftovers().empty());
}

}  // namespace

namespace {

TEST_F(Sidecars, QuittingNeverReplacesASidecarAndKeepsNothingForAFileOnlyOpened) {
    const Image base = solidImage(30, 20);
    const std::string copy = writePng("copy.png", base);
    AnnotationDocument savedDoc(30, 20, 1);
    savedDoc.annotations.push_back(box(AnnotationKind::rectangle, Rect(2, 2, 8, 8)));
    sidecars.write(saved(copy), savedDoc, base);
    sidecars.waitForWrites();
    main->drain();
    // The saved copy is opened again, edited and closed without saving.
    AnnotationDocument unsaved = savedDoc;
    unsaved.annotations.push_back(box(AnnotationKind::ellipse, Rect(4, 4, 6, 6)));
    sessions.store(saved(copy), unsaved, base, std::nullopt);
    // Pictures only opened and closed, through the editor as the window closes it.
    const std::string opened = writePng("opened.png", base);
    auto model = EditorModel::create(saved(opened), base, [](const MediaItem&) {}, [] {}, services());
    model->storeSession();
    // One edited and undone back to the file's own picture.
    const std::string undone = writePng("undone.png", base);
    auto undoing = EditorModel::create(saved(undone), base, [](const MediaItem&) {}, [] {}, services());
    undoing->add({box(AnnotationKind::ellipse, Rect(5, 5, 10, 10))}, false);
    undoing->undo();
    undoing->storeSession();
    model.reset();
    undoing.reset();
    ASSERT_TRUE(sessions.contains(saved(opened)));

    EXPECT_EQ(sessions.keepAsSidecars(), 0u);
    EditorSessions nextRun(&sidecars);
    auto restored = nextRun.restore(saved(copy), Size{30, 20});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc, savedDoc) << "the copy reopens as it was saved";
    EXPECT_FALSE(fs::exists(sidecars.store().folder(opened)));
    EXPECT_FALSE(fs::exists(sidecars.store().folder(undone)));

    // A session restored from an edited one still counts as edited when it is stored again.
    const std::string picture = writePng("picture.png", base);
    AnnotationDocument edited(30, 20, 1);
    edited.annotations.push_back(box(AnnotationKind::arrow, Rect(1, 1, 9, 9)));
    sessions.store(saved(picture), edited, base, std::nullopt);
    auto reopened = EditorModel::create(saved(picture), base, [](const MediaItem&) {}, [] {}, services());
    ASSERT_EQ(reopened->doc(), edited);
    reopened->storeSession();
    reopened.reset();
    EXPECT_EQ(sessions.keepAsSidecars(), 1u);
}

TEST_F(Sidecars, QuittingWithAnEditorOpenKeepsWhatWasEditedInIt) {
    const std::string picture = writePng("open.png", solidImage(50, 40));
    auto untouched = EditorModel::create(saved(writePng("untouched.png", solidImage(50, 40))),
                                         solidImage(50, 40), [](const MediaItem&) {}, [] {}, services());
    auto model = EditorModel::create(saved(picture), solidImage(50, 40), [](const MediaItem&) {}, [] {}, services());
    model->add({box(AnnotationKind::ellipse, Rect(5, 5, 10, 10))}, false);
    EXPECT_EQ(sessions.keepAsSidecars(), 1u);  // the untouched editor has nothing to keep
    EditorSessions nextRun(&sidecars);
    auto restored = nextRun.restore(saved(picture), Size{50, 40});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc, model->doc());
}

}  // namespace
