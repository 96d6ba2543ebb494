// Edited copies written beside the opened file (never over it), save-as, save-and-close in the
// background, and the temporary exports behind copying, pinning and dragging out.
#include <sys/stat.h>
#include <unistd.h>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "EditorModelFixture.h"

using namespace capture;
using capture::test::EditorModelFixture;
using capture::test::FakeCanvas;
using capture::test::solidImage;

namespace {

constexpr const char* kEncodingFailed = "선택한 형식으로 이미지를 저장할 수 없어요.";

struct Saving : EditorModelFixture {
    std::vector<MediaItem> reported;
    int closes = 0;
    std::function<void()> onClose;
    std::vector<std::pair<std::string, std::optional<std::string>>> notices;
    std::string captures = dir.file("Captures");
    // The dialog's answer, and what it was asked.
    std::optional<EditorSaveChoice> choice;
    std::optional<EditorSaveRequest> asked;
    std::vector<std::pair<MediaItem, bool>> clipboard;
    bool clipboardTakes = true;
    std::vector<MediaItem> pins;
    bool pinShown = true;
    int sounds = 0, fronts = 0;
    bool renders = true;

    void SetUp() override { EditorTemporary::setFolderOverride(Url::fileURL(dir.file("Temporary"))); }
    void TearDown() override { EditorTemporary::setFolderOverride(std::nullopt); }

    EditorModel::Services savingServices() {
        EditorModel::Services s = services();
        s.sidecars = &sidecars;
        s.copyImage = nullptr;
        // The flattened picture is the base with the document's size, so a file's pixels tell
        // which state was saved.
        s.render = [this](const AnnotationDocument& doc, const Image& base, bool) {
            if (!renders) return Image();
            (void)doc;
            return base;
        };
        s.captureFolder = [this] { return Url::fileURL(captures); };
        s.chooseSaveFile = [this](const EditorSaveRequest& request) {
            asked = request;
            return choice;
        };
        s.copyToClipboard = [this](const MediaItem& item, bool includeFile) {
            if (clipboardTakes) clipboard.emplace_back(item, includeFile);
            return clipboardTakes;
        };
        s.playCopySound = [this] { ++sounds; };
        s.pin = [this](const MediaItem& item) {
            pins.push_back(item);
            return pinShown;
        };
        s.bringToFront = [this] { ++fronts; };
        s.notify = [this](const std::string& title, const std::optional<std::string>& detail) {
            notices.emplace_back(title, detail);
        };
        return s;
    }

    // The opened file exists with its own bytes, which no save may change.
    std::shared_ptr<EditorModel> openAt(const std::string& path, Image image = solidImage(64, 48)) {
        if (!fileExists(path) && isDirectory(parentPath(path)) &&
            ::access(parentPath(path).c_str(), W_OK) == 0)
            writeFileAtomically(path, original);
        file = Url::fileURL(path);
        auto model = EditorModel::create(
            file, std::move(image), [this](const MediaItem& item) { reported.push_back(item); },
            [this] {
                ++closes;
                if (onClose) onClose();
            },
            savingServices());
        drain();
        return model;
    }
    std::shared_ptr<EditorModel> openShot(const std::string& name = "a.png") {
        createDirectories(dir.file("Shots"));
        return openAt(dir.file("Shots/" + name));
    }

    static void edit(EditorModel& model, double x = 10) {
        model.add({box(AnnotationKind::rectangle, Rect(x, 10, 20, 20))}, false);
    }
    static void setDoc(EditorModel& model, const std::function<void(AnnotationDocument&)>& change) {
        AnnotationDocument d = model.doc();
        change(d);
        model.commit(std::move(d));
    }
    std::vector<uint8_t> bytes(const std::string& path) {
        return readFileBytes(path).value_or(std::vector<uint8_t>{});
    }
    // The folder of the opened file, without the fixture's own file.
    std::vector<std::string> shots() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("Shots")))
            if (entry.path().filename() != "shot.png") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::vector<uint8_t> original{'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l'};
};

}  // namespace

TEST_F(Saving, TheFirstSaveWritesTheEditedCopyAndLaterSavesReplaceItWithoutASecondReport) {
    auto model = openShot();
    edit(*model);
    model->save();
    const std::string copy = dir.file("Shots/a 편집.png");
    ASSERT_TRUE(fileExists(copy));
    EXPECT_EQ(model->message(), "\u2018a 편집.png\u2019에 저장했어요.");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].url.path(), copy);
    EXPECT_EQ(reported[0].source, MediaItem::Source::editor);
    EXPECT_EQ(reported[0].kind, MediaItem::Kind::image);
    EXPECT_EQ(reported[0].pixelSize, (Size{64, 48}));
    EXPECT_TRUE(model->reportedItem());
    ASSERT_TRUE(model->savedURL());
    EXPECT_EQ(model->savedURL()->path(), copy);

    // The second save goes over the same copy, with its sidecar, and is not reported again.
    model->setMessage({});
    edit(*model, 30);
    model->save();
    EXPECT_EQ(shots(), (std::vector<std::string>{"a 편집.png", "a.png"}));
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(model->message(), "\u2018a 편집.png\u2019에 저장했어요.");
    sidecars.waitForWrites();
    drain();
    auto restored = sidecars.read(Url::fileURL(copy));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc.annotations.size(), 2u) << "the sidecar holds the second save";
    EXPECT_EQ(bytes(dir.file("Shots/a.png")), original);
}

TEST_F(Saving, NewCopiesGetTheEditedNameOnceAndAFreeNumber) {
    struct Case {
        const char* opened;
        std::vector<const char*> existing;
        const char* expected;
    };
    const Case cases[] = {
        {"a.png", {}, "a 편집.png"},
        {"a.png", {"a 편집.png"}, "a 편집_2.png"},
        {"a.png", {"a 편집.png", "a 편집_2.png"}, "a 편집_3.png"},
        // An editor of an edited copy keeps one suffix and never writes the file it opened.
        {"a 편집.png", {}, "a 편집_2.png"},
        {"사진.jpg", {}, "사진 편집.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        std::filesystem::remove_all(dir.file("Shots"));
        createDirectories(dir.file("Shots"));
        for (const char* name : c.existing)
            writeFileAtomically(dir.file(std::string("Shots/") + name), original);
        auto model = openShot(c.opened);
        edit(*model);
        model->save();
        ASSERT_TRUE(model->savedURL());
        EXPECT_EQ(model->savedURL()->lastPathComponent(), c.expected);
        EXPECT_TRUE(fileExists(dir.file(std::string("Shots/") + c.expected)));
        EXPECT_EQ(bytes(dir.file(std::string("Shots/") + c.opened)), original);
        for (const char* name : c.existing)
            EXPECT_EQ(bytes(dir.file(std::string("Shots/") + name)), original);
    }
}

TEST_F(Saving, AFolderThatCannotBeWrittenOrIsGoneSavesIntoTheCaptureFolder) {
    // A read-only folder: chmod is enough for an ordinary user; root writes anywhere but /proc.
    const std::string readOnly = dir.file("ReadOnly");
    createDirectories(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    const std::string locked = ::access(readOnly.c_str(), W_OK) == 0 ? "/proc/1" : readOnly;
    for (const std::string& folder : {locked, dir.file("Gone")}) {
        SCOPED_TRACE(folder);
        auto model = openAt(folder + "/shot.png");
        edit(*model);
        EXPECT_EQ(model->defaultSaveTarget().folder.path(), captures);
        model->save();
        ASSERT_TRUE(model->savedURL());
        EXPECT_EQ(model->savedURL()->path(), captures + "/shot 편집.png");
        EXPECT_TRUE(fileExists(captures + "/shot 편집.png"));
        std::filesystem::remove_all(captures);
    }
    ::chmod(readOnly.c_str(), 0755);
}

TEST_F(Saving, WhenTheSavedCopysFolderIsGoneTheNextSaveWritesANewCopyAtTheDefaultTarget) {
    auto model = openShot();
    edit(*model);
    choice = EditorSaveChoice{Url::fileURL(dir.file("Elsewhere/b.png")), CaptureImageFormat::png};
    createDirectories(dir.file("Elsewhere"));
    model->saveAs();
    ASSERT_EQ(model->savedURL()->path(), dir.file("Elsewhere/b.png"));
    std::filesystem::remove_all(dir.file("Elsewhere"));
    edit(*model, 30);
    model->save();
    EXPECT_EQ(model->savedURL()->path(), dir.file("Shots/a 편집.png"));
    EXPECT_TRUE(fileExists(dir.file("Shots/a 편집.png")));
    EXPECT_EQ(reported.size(), 2u) << "a new file is a new item";
}

TEST_F(Saving, AJpegKeepsItsFormatOnlyWhileNothingNeedsTransparency) {
    struct Case {
        const char* what;
        std::function<void(AnnotationDocument&)> change;
        CaptureImageFormat expected;
    };
    const Case cases[] = {
        {"plain", [](AnnotationDocument&) {}, CaptureImageFormat::jpeg},
        {"background removed", [](AnnotationDocument& d) { d.backgroundRemoved = true; },
         CaptureImageFormat::png},
        {"canvas grown, no backdrop",
         [](AnnotationDocument& d) {
             d.annotations.push_back(box(AnnotationKind::rectangle, Rect(-40, -40, 30, 30)));
         },
         CaptureImageFormat::png},
        {"canvas grown over a backdrop",
         [](AnnotationDocument& d) {
             d.annotations.push_back(box(AnnotationKind::rectangle, Rect(-40, -40, 30, 30)));
             d.backdrop.kind = BackdropKind::gradient;
         },
         CaptureImageFormat::jpeg},
        {"items inside the picture",
         [](AnnotationDocument& d) {
             d.annotations.push_back(box(AnnotationKind::rectangle, Rect(5, 5, 10, 10)));
         },
         CaptureImageFormat::jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.file("Shots"));
        auto model = openShot("a.jpg");
        setDoc(*model, c.change);
        EXPECT_EQ(model->effectiveFormat(), c.expected);
        choice.reset();
        model->saveAs();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->format, c.expected) << "save-as preselects the same format";
        model->save();
        ASSERT_TRUE(model->savedURL());
        EXPECT_EQ(model->savedURL()->lastPathComponent(),
                  "a 편집." + std::string(CaptureImageFormat(c.expected).fileExtension()));
    }
}

TEST_F(Saving, AJpegCopyIsNotFlattenedAfterTheBackgroundGoesButSavedAsANewPng) {
    auto model = openShot("a.jpg");
    edit(*model);
    model->save();
    const std::string jpeg = dir.file("Shots/a 편집.jpg");
    ASSERT_TRUE(fileExists(jpeg));
    const std::vector<uint8_t> firstCopy = bytes(jpeg);
    setDoc(*model, [](AnnotationDocument& d) { d.backgroundRemoved = true; });
    model->save();
    EXPECT_EQ(model->savedURL()->path(), dir.file("Shots/a 편집.png"));
    EXPECT_EQ(bytes(jpeg), firstCopy) << "the JPEG copy stays as it was";
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].url.lastPathComponent(), "a 편집.png");

    // The same in the background of save-and-close.
    auto again = openShot("b.jpg");
    again->save();
    setDoc(*again, [](AnnotationDocument& d) { d.backgroundRemoved = true; });
    again->saveAndClose();
    drain();
    EXPECT_TRUE(fileExists(dir.file("Shots/b 편집.png")));
}

TEST_F(Saving, SavingInTheCropToolOnlyConfirmsTheCrop) {
    auto model = openShot();
    model->setTool(EditorTool::crop);
    model->setCropDraft(Rect(0, 0, 32, 24));
    model->save();
    EXPECT_NE(model->tool(), EditorTool::crop);
    ASSERT_TRUE(model->doc().crop);
    EXPECT_EQ(shots(), (std::vector<std::string>{"a.png"}));
    EXPECT_TRUE(reported.empty());
    model->save();
    EXPECT_EQ(shots(), (std::vector<std::string>{"a 편집.png", "a.png"}));
}

TEST_F(Saving, SaveAsWritesTheChosenFormatAndAlwaysReports) {
    auto model = openShot();
    edit(*model);
    choice.reset();
    model->saveAs();  // cancelled
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->directory.path(), dir.file("Shots"));
    EXPECT_EQ(asked->name, "a 편집");
    EXPECT_EQ(asked->format, CaptureImageFormat::png);
    EXPECT_EQ(asked->formats, CaptureImageFormat::supported());
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(model->message(), "");

    createDirectories(dir.file("Out"));
    choice = EditorSaveChoice{Url::fileURL(dir.file("Out/b.png")), CaptureImageFormat::webp};
    model->saveAs();
    const std::string webp = dir.file("Out/b.webp");
    ASSERT_TRUE(fileExists(webp)) << "the extension follows the chosen format";
    EXPECT_FALSE(fileExists(dir.file("Out/b.png")));
    const auto decoded = ImageDecoder::decodeFile(webp);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(model->saveFormat(), CaptureImageFormat::webp);
    ASSERT_EQ(reported.size(), 1u);

    // The same file again is still reported; the next dialog opens where the copy is.
    choice = EditorSaveChoice{Url::fileURL(webp), CaptureImageFormat::webp};
    model->saveAs();
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(asked->directory.path(), dir.file("Out"));

    // The opened file is refused, whatever the dialog answered.
    choice = EditorSaveChoice{Url::fileURL(dir.file("Shots/a.jpeg")), CaptureImageFormat::png};
    model->saveAs();
    EXPECT_EQ(model->message(), EditorModel::kOwnFileRefusedMessage);
    EXPECT_EQ(bytes(dir.file("Shots/a.png")), original);
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(Saving, TheExtensionOfAChosenNameFollowsTheFormat) {
    const std::tuple<const char*, CaptureImageFormat, const char*> cases[] = {
        {"b.jpeg", CaptureImageFormat::jpeg, "b.jpg"}, {"b.png", CaptureImageFormat::webp, "b.webp"},
        {"b", CaptureImageFormat::png, "b.png"},       {"b.JPG", CaptureImageFormat::png, "b.png"},
        {"b.PNG", CaptureImageFormat::png, "b.PNG"},   {"v1.2", CaptureImageFormat::tiff, "v1.2.tiff"},
    };
    for (const auto& [name, format, expected] : cases)
        EXPECT_EQ(EditorModel::withExtension(name, format), expected) << name;
}

TEST_F(Saving, SaveAndCloseClosesAtOnceAndWritesInTheBackground) {
    auto model = openShot();
    edit(*model);
    std::weak_ptr<EditorModel> weak = model;
    // The window takes its model with it.
    onClose = [&model] { model.reset(); };
    model->saveAndClose();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(sessions.contains(file)) << "the session is kept before the window goes";
    EXPECT_FALSE(fileExists(dir.file("Shots/a 편집.png"))) << "nothing written on the main thread";
    drain();
    EXPECT_TRUE(fileExists(dir.file("Shots/a 편집.png")));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].pixelSize, (Size{64, 48}));
    sidecars.waitForWrites();
    EXPECT_TRUE(sidecars.read(reported[0].url));

    // With an earlier copy: written over it, and reported although that copy was reported.
    onClose = nullptr;
    auto second = openShot();
    second->save();
    ASSERT_EQ(reported.size(), 2u);
    edit(*second);
    second->saveAndClose();
    drain();
    EXPECT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[2].url, reported[1].url);
    EXPECT_EQ(shots(), (std::vector<std::string>{"a 편집.png", "a 편집_2.png", "a.png"}));

    // A failure after the window closed becomes a notice.
    renders = false;
    openShot()->saveAndClose();
    drain();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "편집한 이미지를 저장하지 못했어요");
    EXPECT_EQ(notices[0].second, kEncodingFailed);
    EXPECT_EQ(reported.size(), 3u);
}

TEST_F(Saving, CopyPutsATemporaryPngOnTheClipboardAndConfirmsForAMoment) {
    CapturePreferences::box(*defaults).update(
        [](CapturePreferences& p) { p.copyFileAlongsideImage = false; });
    auto model = openShot();
    model->copySelection();  // nothing selected: the picture
    ASSERT_EQ(clipboard.size(), 1u);
    const auto& [item, includeFile] = clipboard[0];
    EXPECT_FALSE(includeFile);
    EXPECT_EQ(item.url.lastPathComponent(), "a 편집.png");
    EXPECT_EQ(parentPath(parentPath(item.url.path())), dir.file("Temporary"));
    EXPECT_FALSE(item.pixelSize);
    EXPECT_EQ(item.source, MediaItem::Source::editor);
    const auto decoded = ImageDecoder::decodeFile(item.url.path());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(model->message(), EditorModel::kImageCopiedMessage);
    EXPECT_EQ(sounds, 1);
    EXPECT_TRUE(model->reportedItem() == false && reported.empty()) << "a copy is not a saved item";

    // Each copy restarts the 1.2 s.
    EXPECT_TRUE(model->copyConfirmed());
    scheduler->advance(1.0);
    model->copyImage();
    scheduler->advance(1.0);
    EXPECT_TRUE(model->copyConfirmed());
    scheduler->advance(0.3);
    EXPECT_FALSE(model->copyConfirmed());

    clipboardTakes = false;
    model->copyImage();
    EXPECT_EQ(model->message(), EditorModel::kImageCopyFailedMessage);
    EXPECT_FALSE(model->copyConfirmed());
    EXPECT_EQ(sounds, 2);
}

TEST_F(Saving, APinIsClaimedOnlyWhenThePinControllerShowsIt) {
    auto model = openShot();
    model->pinToScreen();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].url.lastPathComponent(), "a 편집.png");
    EXPECT_TRUE(fileExists(pins[0].url.path()));
    EXPECT_EQ(model->message(), EditorModel::kPinnedMessage);

    model->setMessage({});
    pinShown = false;
    model->pinToScreen();
    EXPECT_EQ(pins.size(), 2u);
    EXPECT_EQ(model->message(), "");
}

TEST_F(Saving, WithoutARenderedPictureNothingIsWrittenOrHandedOn) {
    renders = false;
    auto model = openShot();
    choice = EditorSaveChoice{Url::fileURL(dir.file("Shots/b.png")), CaptureImageFormat::png};
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"save", [&] { model->save(); }},
        {"save as", [&] { model->saveAs(); }},
        {"copy", [&] { model->copyImage(); }},
        {"pin", [&] { model->pinToScreen(); }},
    };
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        model->setMessage({});
        run();
        EXPECT_EQ(model->message(), kEncodingFailed);
    }
    EXPECT_FALSE(model->temporaryExport());
    EXPECT_EQ(shots(), (std::vector<std::string>{"a.png"}));
    EXPECT_TRUE(clipboard.empty() && pins.empty() && reported.empty());
    EXPECT_FALSE(asked) << "no dialog for a picture that cannot be made";
}

TEST_F(Saving, AnEncoderThatCannotWriteTheFormatLeavesNoCopy) {
    setWritableImageTypeIdentifiersForTesting([] { return std::vector<std::string>{"public.png"}; });
    auto model = openShot();
    createDirectories(dir.file("Out"));
    choice = EditorSaveChoice{Url::fileURL(dir.file("Out/b.tiff")), CaptureImageFormat::tiff};
    model->saveAs();
    setWritableImageTypeIdentifiersForTesting({});
    EXPECT_EQ(model->message(), EditorExport::Error(CaptureImageFormat::tiff).what());
    EXPECT_FALSE(fileExists(dir.file("Out/b.tiff")));
    EXPECT_FALSE(model->savedURL());
    EXPECT_TRUE(reported.empty());
}

TEST_F(Saving, TemporaryExportsAndTheEndOfADragOut) {
    auto model = openShot();
    const std::optional<Url> exported = model->temporaryExport();
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->lastPathComponent(), "a 편집.png");
    EXPECT_EQ(parentPath(parentPath(exported->path())), dir.file("Temporary"));
    const auto decoded = ImageDecoder::decodeFile(exported->path());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.width(), 64);
    EXPECT_NE(model->temporaryExport()->path(), exported->path()) << "each export has its own folder";

    struct Case {
        bool dropped, closeAfter, front;
        int closes, fronts;
    };
    const Case cases[] = {
        {false, true, true, 0, 0},
        {true, false, true, 0, 1},
        {true, false, false, 0, 0},
        {true, true, true, 1, 0},  // closing wins over bringing forward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dropped << c.closeAfter << c.front);
        closes = fronts = 0;
        // Read afresh at the drop, not the copy the editor loaded.
        storePrefs([&](EditorPreferences& p) {
            p.closeAfterDrag = c.closeAfter;
            p.bringToFrontAfterDrag = c.front;
        });
        model->dragEnded(c.dropped);
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(fronts, c.fronts);
        EXPECT_EQ(sessions.contains(file), c.closes == 1);
    }
}

TEST_F(Saving, TextStillBeingTypedIsInTheSavedCopyAndTheKeptSession) {
    auto model = openShot();
    auto canvas = std::make_shared<FakeCanvas>();
    model->attachCanvas(canvas);
    // The inline editor commits its words when told to finish, as the canvas does.
    bool typing = true;
    canvas->onFinishText = [&] {
        if (!std::exchange(typing, false)) return;
        model->commitText(std::nullopt, "메모", Point{10, 40}, model->style(AnnotationKind::text));
    };
    model->save();
    sidecars.waitForWrites();
    drain();
    auto restored = sidecars.read(*model->savedURL());
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->doc.annotations.size(), 1u);
    EXPECT_EQ(restored->doc.annotations[0].text, "메모");

    typing = true;
    model->dragEnded(true);  // closes after the drop by default, keeping the session
    auto session = sessions.restore(file);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->doc.annotations.size(), 2u);
}
