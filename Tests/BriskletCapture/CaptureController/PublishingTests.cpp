// What a confirmed capture becomes: the file (folder, name, format), the item on the bus, the
// sound and the log line, per mode; the export folder that cannot be used; the editor's default
// preset replacing the file; cut-outs and text recognition; failures that publish nothing.
#include <fstream>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "ControllerHarness.h"

using namespace capture;
using namespace capture::app;

namespace {

class CapturePublishingTest : public test::ControllerHarness {
protected:
    void captureArea(const Rect& region, Mode mode = Mode::area) {
        capture().start(mode);
        drain();
        ASSERT_TRUE(capture().isSelecting());
        presenter->answer(SelectionResult::region(region));
        drain();
    }
};

TEST_F(CapturePublishingTest, AnAreaCaptureIsWrittenLoggedAndAnnounced) {
    captureArea(Rect(0, 0, 1920, 1080));
    ASSERT_EQ(captured.size(), 1u);
    const MediaItem& item = captured[0];
    EXPECT_EQ(item.kind, MediaItem::Kind::image);
    EXPECT_EQ(item.source, MediaItem::Source::area);
    EXPECT_EQ(item.created, Date::fromUnixSeconds(kNow));
    EXPECT_EQ(item.pixelSize, std::optional<Size>(Size{1920, 1080}));
    EXPECT_EQ(item.screenRect, std::optional<Rect>(Rect(0, 0, 1920, 1080)));
    EXPECT_EQ(item.duration, std::nullopt);
    EXPECT_EQ(item.url.deletingLastPathComponent().standardized(), exportFolder.standardized());
    EXPECT_FALSE(item.isTemporary());
    const Image written = CaptureFiles::readImage(item.url);
    EXPECT_EQ(written.pixelSize(), (Size{1920, 1080}));
    EXPECT_EQ(written.pixel(5, 5), (PixelBGRA{40, 80, 120, 255}));
    EXPECT_EQ(logs, std::vector<std::string>{"capture: saved png 1920x1080 mode=area"});
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::shutter});
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(capture().isIdle());
}

TEST_F(CapturePublishingTest, FilesAreNamedByTheTemplateAndNeverOverwrite) {
    struct Case {
        std::string pattern;
        std::string format;
        std::vector<std::string> names;  // after two captures in the same second
    } cases[] = {
        {"", "png", {"브리스클릿 캡처 2024-03-05 06.07.08.png", "브리스클릿 캡처 2024-03-05 06.07.08_2.png"}},
        {" \t ",
         "png",
         {"브리스클릿 캡처 2024-03-05 06.07.08.png", "브리스클릿 캡처 2024-03-05 06.07.08_2.png"}},
        {"{yyyy}/{MM}/샷 {HH}{mm}", "jpeg", {"2024/03/샷 0607.jpg", "2024/03/샷 0607_2.jpg"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pattern);
        const Url folder = Url::fileURL(dir.file("Export " + std::to_string(&k - cases)));
        preferences([&](CapturePreferences& p) {
            p.folder = folder;
            p.fileNameTemplate = k.pattern;
            p.format = k.format;
        });
        make();
        captureArea(Rect(10, 10, 64, 48));
        captureArea(Rect(10, 10, 64, 48));
        EXPECT_EQ(files(folder), k.names);
    }
}

TEST_F(CapturePublishingTest, EachModeAnnouncesItsCaptureItsOwnWay) {
    struct Case {
        Mode mode;
        std::vector<std::string> calls;
        const char* logLine;
    } cases[] = {
        {Mode::area, {"captured"}, "capture: saved png 64x48 mode=area"},
        {Mode::editor, {"record", "openEditor"}, "capture: saved png 64x48 mode=editor"},
        {Mode::translate, {"record", "translateImage"}, "capture: saved png 64x48 mode=translate"},
        {Mode::frozen, {"captured"}, "capture: saved png 64x48 mode=frozen"},
    };
    services.translate = [this](const Url& file) {
        translated.push_back(file), calls.push_back("translateImage");
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.logLine);
        calls.clear(), logs.clear(), recorded.clear();
        make();
        captureArea(Rect(10, 10, 64, 48), k.mode);
        EXPECT_EQ(calls, k.calls);
        EXPECT_EQ(logs, std::vector<std::string>{k.logLine});
        const MediaItem item =
            k.mode == Mode::area || k.mode == Mode::frozen ? captured.back() : recorded.back();
        EXPECT_EQ(item.source, k.mode == Mode::frozen ? MediaItem::Source::freeze : MediaItem::Source::area);
        if (k.mode == Mode::editor) {
            EXPECT_EQ(editors.back(), std::vector<Url>{item.url});
        }
        if (k.mode == Mode::translate) {
            EXPECT_EQ(translated.back(), item.url);
        }
    }
}

TEST_F(CapturePublishingTest, AnAreaChosenOnFramesTheOverlaysFrozeIsCutFromThemNotFromTheLiveScreen) {
    // The freeze preference is off, but the overlays could not be see-through and painted frames
    // they froze themselves: what the user selected on is what the file holds.
    ImageBuffer pixels(1920, 1080);
    pixels.fill(PixelBGRA{0x30, 0x60, 0x90, 255});
    const std::vector<CaptureSlice> shown{CaptureSlice{Image(std::move(pixels)), Rect(0, 0, 1920, 1080)}};
    make().start(Mode::area);
    drain();
    ASSERT_TRUE(capture().isSelecting());
    const size_t grabs = screen->grabs.size();
    presenter->answer(SelectionResult::region(Rect(10, 10, 64, 48), shown));
    drain();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(screen->grabs.size(), grabs) << "nothing grabbed live after the choice";
    EXPECT_EQ(captured[0].source, MediaItem::Source::freeze);
    const Image written = CaptureFiles::readImage(captured[0].url);
    ASSERT_EQ(written.pixelSize(), (Size{64, 48}));
    EXPECT_EQ(written.pixel(0, 0), (PixelBGRA{0x30, 0x60, 0x90, 255}));
    EXPECT_EQ(written.pixel(63, 47), (PixelBGRA{0x30, 0x60, 0x90, 255}));

    // A toolbar action is cut from the same frames, at once and without a live grab.
    make().start(Mode::toolbar);
    drain();
    auto handler = presenter->last().toolbar->handler;
    presenter->answer(std::nullopt);
    handler(SelectionResult::region(Rect(10, 10, 64, 48), shown), ToolbarButtonSetting::Action::copy);
    drain();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].source, MediaItem::Source::freeze);
    EXPECT_EQ(screen->grabs.size(), grabs);
    EXPECT_EQ(CaptureFiles::readImage(recorded[0].url).pixel(0, 0), (PixelBGRA{0x30, 0x60, 0x90, 255}));
}

TEST_F(CapturePublishingTest, WithSavingOffTheCaptureStaysWithTheUnsavedOnes) {
    preferences([](CapturePreferences& p) { p.save = false; });
    captureArea(Rect(10, 10, 64, 48));
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_TRUE(captured[0].isTemporary());
    EXPECT_EQ(files(managedFolder()).size(), 1u);
    EXPECT_TRUE(files(exportFolder).empty());
    EXPECT_TRUE(chooser->requests.empty());
}

TEST_F(CapturePublishingTest, AnExportFolderThatCannotBeUsedNeverLosesTheCapture) {
    // The stored folder is a regular file: it can be neither created nor written.
    const std::string blocked = dir.write("Blocked", "not a folder");
    preferences([&](CapturePreferences& p) { p.folder = Url::fileURL(blocked); });
    const Url chosen = Url::fileURL(dir.file("Chosen"));
    struct Case {
        std::optional<Url> answer;
        bool keptUnsaved;
    } cases[] = {{std::nullopt, true}, {chosen, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keptUnsaved);
        captured.clear(), notices.clear();
        chooser->requests.clear();
        chooser->answers = {k.answer};
        make();
        captureArea(Rect(10, 10, 64, 48));
        ASSERT_EQ(chooser->requests.size(), 1u);
        EXPECT_EQ(chooser->requests[0].message, CaptureFolder::kUnusableMessage);
        ASSERT_EQ(captured.size(), 1u) << "routed like any capture";
        EXPECT_EQ(captured[0].isTemporary(), k.keptUnsaved);
        EXPECT_TRUE(fileExists(captured[0].url.path()));
        if (k.keptUnsaved) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0],
                      std::make_pair(std::string("저장 폴더에 쓸 수 없어요"),
                                     std::optional<std::string>("캡처는 저장하지 않은 캡처로 보관했어요.")));
        } else {
            EXPECT_TRUE(notices.empty());
            EXPECT_EQ(files(chosen).size(), 1u);
        }
    }
}

TEST_F(CapturePublishingTest, TheDefaultPresetRunsOnTheNewFileAndItsNewSizeIsAnnounced) {
    std::vector<Url> presets;
    bool replaces = true;
    services.applyDefaultPreset = [&](const Url& file) {
        presets.push_back(file);
        if (!replaces) return false;
        // A render with a backdrop around the capture.
        ImageBuffer larger(160, 120);
        larger.fill(PixelBGRA{0, 0, 0, 255});
        auto encoded = ImageExport::encode(Image(std::move(larger)), CaptureImageFormat::png, 0.9, 1);
        EXPECT_FALSE(writeFileAtomically(file.path(), encoded.data));
        return true;
    };
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace);
        replaces = replace;
        logs.clear();
        make();
        captureArea(Rect(10, 10, 64, 48));
        ASSERT_EQ(presets.size(), replace ? 1u : 2u);
        EXPECT_EQ(presets.back(), captured.back().url);
        const Size expected = replace ? Size{160, 120} : Size{64, 48};
        EXPECT_EQ(captured.back().pixelSize, std::optional<Size>(expected));
        EXPECT_EQ(logs.back(),
                  replace ? "capture: saved png 160x120 mode=area" : "capture: saved png 64x48 mode=area");
    }
}

TEST_F(CapturePublishingTest, ACutoutIsAlwaysAPngAndSkipsThePreset) {
    int presets = 0;
    services.applyDefaultPreset = [&](const Url&) { return ++presets, false; };
    std::vector<bool> tightness;
    bool findsSubject = true;
    services.cutout = [&](const Image& image, bool tight) {
        tightness.push_back(tight);
        if (!findsSubject) throw CaptureFileError(CaptureFileError::unreadable);
        return Image(image.cropped(Rect(0, 0, 32, 16)));
    };
    preferences([](CapturePreferences& p) {
        p.format = "jpeg";
        p.cutoutAutoCrop = false;
    });
    make();
    captureArea(Rect(10, 10, 64, 48), Mode::cutout);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].url.pathExtension(), "png");
    EXPECT_EQ(captured[0].pixelSize, std::optional<Size>(Size{32, 16}));
    EXPECT_EQ(tightness, std::vector<bool>{false});
    EXPECT_EQ(presets, 0);
    EXPECT_EQ(logs, std::vector<std::string>{"capture: saved png 32x16 mode=cutout"});

    findsSubject = false;
    captureArea(Rect(10, 10, 64, 48), Mode::cutout);
    EXPECT_EQ(captured.size(), 1u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second, std::optional<std::string>("피사체를 찾지 못했어요."));
}

TEST_F(CapturePublishingTest, TextRecognitionGetsTheImageAndNoFileIsWritten) {
    std::vector<Size> recognised;
    services.recognize = [&](const Image& image) { recognised.push_back(image.pixelSize()); };
    make();
    captureArea(Rect(10, 10, 64, 48), Mode::ocr);
    EXPECT_EQ(recognised, (std::vector<Size>{Size{64, 48}}));
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::shutter});
    EXPECT_TRUE(files(exportFolder).empty());
    EXPECT_TRUE(files(managedFolder()).empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(logs.empty());
}

TEST_F(CapturePublishingTest, AFailedWritePublishesNothingAndSaysSoInKorean) {
    // The unsaved-captures folder cannot exist: a file has its name.
    preferences([](CapturePreferences& p) { p.save = false; });
    ASSERT_FALSE(createDirectories(managedFolder().deletingLastPathComponent().path()));
    ASSERT_TRUE(std::ofstream(managedFolder().path()).good());
    captureArea(Rect(10, 10, 64, 48));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::failure});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(std::string("캡처하지 못했어요"),
                                         std::optional<std::string>("캡처를 저장하지 못했어요.")));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("capture: failed: ", 0), 0u);
    EXPECT_TRUE(capture().isIdle());
}

TEST_F(CapturePublishingTest, ACaptureKeptElsewhereAfterAFailedWriteIsLoggedWhereItIs) {
    // The unsaved-captures folder cannot exist; the session's memory-backed folder takes the capture.
    preferences([](CapturePreferences& p) { p.save = false; });
    ASSERT_FALSE(createDirectories(managedFolder().deletingLastPathComponent().path()));
    ASSERT_TRUE(std::ofstream(managedFolder().path()).good());
    services.memoryFolder = Url::fileURL(dir.file("Memory"));
    make();
    captureArea(Rect(10, 10, 64, 48));
    ASSERT_EQ(captured.size(), 1u) << "the capture is not lost";
    const std::string kept = captured[0].url.path();
    EXPECT_EQ(captured[0].url.deletingLastPathComponent().standardized(), services.memoryFolder->standardized());
    EXPECT_TRUE(loggedStarting("capture: kept as " + kept + " after: ")) << ::testing::PrintToString(logs);
    for (const std::string& line : logs) EXPECT_EQ(line.find("nothing kept"), std::string::npos) << line;
}

}  // namespace
