// What the selection toolbar's buttons do with the chosen area: copy, save, pin and upload write
// the file and record it without the after-capture routing; the upload's link; tools that are not
// built say so; a live screen is grabbed only once the closed overlays are off it.
#include <QMimeData>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "ControllerHarness.h"
#include "Support/FakePasteboard.h"

using namespace capture;
using namespace capture::app;

namespace {

using Action = ToolbarButtonSetting::Action;

struct FakeRevealer : FileRevealer {
    std::vector<Url> revealed;
    void reveal(const Url& file, std::function<void(bool)> done) override {
        revealed.push_back(file);
        if (done) done(true);
    }
};

class ToolbarActionTest : public test::ControllerHarness {
protected:
    void SetUp() override {
        ControllerHarness::SetUp();
        services.pasteboard = &pasteboard;
        services.revealer = revealer;
        bus.pin = [this](const MediaItem& item) { pinned.push_back(item), calls.push_back("pin"); };
        bus.upload = [this](const Url& file, AppBus::UploadCompletion done) {
            uploads.push_back(file), calls.push_back("upload");
            uploadDone = std::move(done);
        };
    }

    // Opens a toolbar selection, closes it as a button does and performs `action` on `result`.
    void perform(Action action, SelectionResult result = SelectionResult::region(Rect(10, 10, 64, 48))) {
        capture().start(Mode::toolbar);
        drain();
        ASSERT_TRUE(capture().isSelecting());
        auto handler = presenter->last().toolbar->handler;
        presenter->answer(std::nullopt);
        handler(result, action);
        drain();
        scheduler->advance(Controller::kToolbarSettle);
        drain();
    }

    test::FakePasteboard pasteboard;
    std::shared_ptr<FakeRevealer> revealer = std::make_shared<FakeRevealer>();
    std::vector<MediaItem> pinned;
    std::vector<Url> uploads;
    AppBus::UploadCompletion uploadDone;
};

TEST_F(ToolbarActionTest, CopySavePinAndUploadRecordTheFileWithoutTheAfterCaptureRouting) {
    struct Case {
        Action action;
        bool exported;
        std::vector<std::string> calls;
        std::optional<std::string> notice;
    } cases[] = {
        {Action::copy, false, {"record"}, "복사했어요"},
        {Action::save, true, {"record"}, "저장했어요"},
        {Action::pin, false, {"record", "pin"}, std::nullopt},
        {Action::upload, false, {"record", "upload"}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(ToolbarButtonSetting::rawValue(k.action)));
        calls.clear(), recorded.clear(), notices.clear(), logs.clear(), sounds.clear();
        make();
        perform(k.action);
        EXPECT_EQ(calls, k.calls) << "no `captured`: no card, no automatic copy";
        ASSERT_EQ(recorded.size(), 1u);
        const MediaItem& item = recorded[0];
        EXPECT_EQ(item.url.deletingLastPathComponent().standardized(),
                  (k.exported ? exportFolder : managedFolder()).standardized());
        EXPECT_EQ(item.source, MediaItem::Source::area);
        EXPECT_EQ(CaptureFiles::readImage(item.url).pixelSize(), (Size{64, 48}));
        EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::shutter});
        EXPECT_FALSE(loggedStarting("capture: saved ")) << "only published captures log the saved line";
        if (k.notice) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].first, *k.notice);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        EXPECT_EQ(capture().lastRegion(), std::optional<Rect>(Rect(10, 10, 64, 48)));
        EXPECT_TRUE(capture().isIdle());
    }
    // The save's notice names the file; the copy put the file's own PNG bytes on the clipboard.
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(uploads.size(), 1u);
    ASSERT_NE(pasteboard.content(), nullptr);
    EXPECT_TRUE(pasteboard.content()->hasFormat("image/png"));
}

TEST_F(ToolbarActionTest, SaveNamesTheFileAndRevealsItOnlyWhenAsked) {
    for (bool reveal : {false, true}) {
        SCOPED_TRACE(reveal);
        notices.clear(), recorded.clear(), revealer->revealed.clear();
        preferences([&](CapturePreferences& p) { p.revealAfterSave = reveal; });
        make();
        perform(Action::save);
        ASSERT_EQ(recorded.size(), 1u);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0],
                  std::make_pair(std::string("저장했어요"),
                                 std::optional<std::string>(recorded[0].url.lastPathComponent())));
        EXPECT_EQ(revealer->revealed, reveal ? std::vector<Url>{recorded[0].url} : std::vector<Url>{});
    }
}

TEST_F(ToolbarActionTest, ASaveWhoseFolderCannotBeUsedAndWhoseChooserIsCancelledKeepsAnUnsavedCapture) {
    const std::string blocked = dir.write("Blocked", "not a folder");
    preferences([&](CapturePreferences& p) {
        p.folder = Url::fileURL(blocked);
        p.revealAfterSave = true;
    });
    chooser->answers = {std::nullopt};
    make();
    perform(Action::save);
    ASSERT_EQ(chooser->requests.size(), 1u);
    ASSERT_EQ(recorded.size(), 1u) << "the capture is not lost";
    EXPECT_EQ(recorded[0].url.deletingLastPathComponent().standardized(), managedFolder().standardized());
    EXPECT_TRUE(std::filesystem::exists(recorded[0].url.path()));
    // Said as the controller says it, and never claimed as saved.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(std::string(Controller::kFolderUnusableTitle),
                                         std::optional<std::string>(Controller::kFolderUnusableDetail)));
    EXPECT_TRUE(revealer->revealed.empty());
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(capture().isIdle());
}

TEST_F(ToolbarActionTest, TheUploadsLinkIsCopiedAndItsFailuresAreSaidOrSilent) {
    struct Case {
        std::string name;
        AppBus::UploadResult result;
        std::optional<std::pair<std::string, std::optional<std::string>>> notice;
        std::optional<std::string> text;
    } cases[] = {
        {"link", *Url::parse("https://share.example/a%20b.png"),
         std::make_pair(std::string("공유 링크를 복사했어요"), std::optional<std::string>()),
         "https://share.example/a%20b.png"},
        {"cancelled", std::make_exception_ptr(CancellationError()), std::nullopt, std::nullopt},
        {"failed", std::make_exception_ptr(std::runtime_error("버킷이 없어요")),
         std::make_pair(std::string("링크를 만들지 못했어요"), std::optional<std::string>("버킷이 없어요")),
         std::nullopt},
        {"no storage", std::make_exception_ptr(AppBus::BusError{}),
         std::make_pair(std::string("이 기능을 아직 쓸 수 없어요."), std::optional<std::string>()),
         std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        notices.clear(), recorded.clear();
        pasteboard.setContent(nullptr);
        make();
        perform(Action::upload);
        ASSERT_TRUE(uploadDone);
        ASSERT_EQ(uploads.back(), recorded.at(0).url);
        uploadDone(k.result);
        if (k.notice) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0], *k.notice);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        if (k.text) {
            ASSERT_NE(pasteboard.content(), nullptr);
            EXPECT_EQ(pasteboard.content()->text().toStdString(), *k.text);
        } else {
            EXPECT_EQ(pasteboard.content(), nullptr);
        }
        EXPECT_TRUE(std::filesystem::exists(recorded[0].url.path())) << "the uploaded file stays";
    }
}

TEST_F(ToolbarActionTest, OverALiveScreenTheGrabWaitsForTheOverlaysToGo) {
    make();
    capture().start(Mode::toolbar);
    drain();
    auto handler = presenter->last().toolbar->handler;
    presenter->answer(std::nullopt);
    const size_t before = screen->grabs.size();
    handler(SelectionResult::region(Rect(10, 10, 64, 48)), Action::copy);
    drain();
    EXPECT_EQ(screen->grabs.size(), before) << "not while the overlays may still show";
    EXPECT_TRUE(capture().isWorking());
    scheduler->advance(Controller::kToolbarSettle);
    drain();
    EXPECT_GT(screen->grabs.size(), before);
    EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(ToolbarActionTest, ToolsThatAreNotBuiltSaySoAndWriteNothing) {
    for (Action action : {Action::edit, Action::ocr}) {
        SCOPED_TRACE(std::string(ToolbarButtonSetting::rawValue(action)));
        notices.clear();
        make();
        perform(action);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].first, "이 기능을 아직 쓸 수 없어요.");
        EXPECT_TRUE(files(managedFolder()).empty());
        EXPECT_TRUE(files(exportFolder).empty());
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(capture().isIdle());
    }
    // With the recognition hook the text action gets the picture, and no file is written.
    std::vector<Size> recognised;
    services.recognize = [&](const Image& image) { recognised.push_back(image.pixelSize()); };
    make();
    perform(Action::ocr);
    EXPECT_EQ(recognised, (std::vector<Size>{Size{64, 48}}));
    EXPECT_TRUE(files(managedFolder()).empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(ToolbarActionTest, AWindowIsGrabbedLiveRecordedAsAWindowAndNotRemembered) {
    screen->windowList = {test::windowInfo(5, Rect(100, 100, 400, 300), "문서", "Writer", 77)};
    make();
    const std::vector<ScreenSource::Window> windows = ScreenSource::windows();
    ASSERT_EQ(windows.size(), 1u);
    perform(Action::copy, SelectionResult::window(windows[0]));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].source, MediaItem::Source::window);
    EXPECT_EQ(capture().lastRegion(), std::nullopt);
}

TEST_F(ToolbarActionTest, AWindowLaidOnTheDesktopPictureTakesThePictureWhateverTheButton) {
    // A desktop picture of one colour that no gradient has, found only through the desktop's
    // look-up: no editor has loaded it before these captures.
    const PixelBGRA wallpaper{20, 200, 40, 255};
    EditorAssets& assets = EditorAssets::shared();
    assets.setWallpaperLocator([] { return std::optional<Url>(Url::fileURL("/desktop/picture.png")); });
    assets.setImageReader([wallpaper](const Url&) {
        ImageBuffer buffer(64, 64);
        buffer.fill(wallpaper);
        return Image(std::move(buffer));
    });
    preferences([](CapturePreferences& p) {
        p.windowBackdrop.style = WindowBackdrop::Style::wallpaper;
        p.windowBackdrop.padding = 20;
    });
    screen->windowList = {test::windowInfo(5, Rect(100, 100, 400, 300), "문서", "Writer", 77)};
    make();
    const std::vector<ScreenSource::Window> windows = ScreenSource::windows();
    ASSERT_EQ(windows.size(), 1u);
    const Action actions[] = {Action::screenshot, Action::copy, Action::save, Action::pin};
    for (Action action : actions) {
        SCOPED_TRACE(ToolbarButtonSetting::rawValue(action));
        const size_t before = captured.size() + recorded.size();
        perform(action, SelectionResult::window(windows[0]));
        ASSERT_EQ(captured.size() + recorded.size(), before + 1);
        const MediaItem& item = action == Action::screenshot ? captured.back() : recorded.back();
        const Image file = CaptureFiles::readImage(item.url);
        ASSERT_EQ(file.width(), 440) << "the window with 20 points of backdrop on each side";
        const PixelBGRA corner = file.pixel(2, 2);
        EXPECT_EQ(corner.r, wallpaper.r);
        EXPECT_EQ(corner.g, wallpaper.g);
        EXPECT_EQ(corner.b, wallpaper.b) << "the desktop picture, not the first gradient";
    }
    assets.setWallpaperLocator(nullptr);
    assets.setImageReader([](const Url& url) { return CaptureFiles::readImage(url); });
}

}  // namespace
