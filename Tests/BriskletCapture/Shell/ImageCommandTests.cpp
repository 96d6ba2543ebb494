// "이미지 편집…" and "클립보드 이미지 편집" through the delegate: what the clipboard holds and the
// preference decide between the clipboard's picture, a question and the open dialog; the
// clipboard's picture becomes a capture of the managed folder that is recorded and edited.
#include <gtest/gtest.h>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "Shell.h"

using namespace capture;

namespace {

Image picture(int w, int h) {
    ImageBuffer b(w, h);
    b.fill({10, 200, 30, 255});
    return Image(std::move(b));
}

struct Commands {
    test::Shell shell;
    app::ClipboardPicture clipboard;
    int dialogs = 0;
    std::vector<std::pair<app::ChooserTypes, bool>> chooserTypes;
    std::function<void(const std::vector<Url>&)> chooserDone;
    std::vector<MediaItem> recorded;

    std::shared_ptr<app::AppDelegate> launch() {
        app::AppDependencies d = shell.dependencies();
        d.clipboardPicture = [this] { return clipboard; };
        d.chooseFiles = [this](app::ChooserTypes types, bool multiple, std::function<void(const std::vector<Url>&)> done) {
            ++dialogs;
            chooserTypes.emplace_back(types, multiple);
            chooserDone = std::move(done);
        };
        auto delegate = shell.launch(std::move(d));
        shell.bus.record = [this](const MediaItem& item) { recorded.push_back(item); };
        return delegate;
    }
    void run(const std::string& command) {
        shell.registry.perform(command);
        shell.main->drain();
    }
};

struct ImageCommandsTest : ::testing::Test, Commands {};

}  // namespace

TEST(ImageCommands, TheClipboardPreferenceChoosesBetweenThePictureTheQuestionAndTheDialog) {
    struct Case {
        const char* name;
        std::string preference;
        bool picture;
        bool urls;
        size_t answer;  // of the question, when it is asked
        bool asked;
        bool dialog;
        bool edited;  // the clipboard's picture went to an editor
    } cases[] = {
        {"asked, the clipboard's picture", "ask", true, false, 0, true, false, true},
        {"asked, the file chooser", "ask", true, false, 1, true, true, false},
        {"asked, cancelled", "ask", true, false, 2, true, false, false},
        {"at once", "auto", true, false, 0, false, false, true},
        {"never looked at", "never", true, false, 0, false, true, false},
        {"a copied file goes to the chooser", "ask", true, true, 0, false, true, false},
        {"no picture", "auto", false, false, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Commands t;
        t.shell.setPreferences([&](CapturePreferences& p) { p.editorClipboard = c.preference; });
        if (c.picture) t.clipboard.image = picture(30, 20);
        t.clipboard.hasUrls = c.urls;
        t.shell.alerts->answer = c.answer;
        t.launch();
        t.run("tools.image");
        ASSERT_EQ(t.shell.alerts->alerts.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(t.shell.alerts->alerts[0].message, "클립보드에 이미지가 있어요");
            EXPECT_EQ(t.shell.alerts->alerts[0].buttons,
                      (std::vector<std::string>{"클립보드 이미지", "파일 고르기…", "취소"}));
        }
        EXPECT_EQ(t.dialogs, c.dialog ? 1 : 0);
        EXPECT_EQ(t.shell.windows->imageEditors.size(), c.edited ? 1u : 0u);
        EXPECT_EQ(t.recorded.size(), c.edited ? 1u : 0u);
    }
}

TEST_F(ImageCommandsTest, EveryChosenImageOpensAndACancelledDialogOpensNothing) {
    launch();
    run("tools.image");
    ASSERT_EQ(dialogs, 1);
    const std::vector<Url> files{Url::fileURL(shell.dir.file("a.png")), Url::fileURL(shell.dir.file("b.jpg"))};
    chooserDone(files);
    ASSERT_EQ(shell.windows->imageEditors.size(), 1u);
    EXPECT_EQ(shell.windows->imageEditors[0], files) << "one request with every file, in order";
    chooserDone({});
    EXPECT_EQ(shell.windows->imageEditors.size(), 1u);
}

TEST_F(ImageCommandsTest, TheClipboardPictureIsRecordedAsAnImportedCaptureAndEdited) {
    clipboard.image = picture(64, 48);
    launch();
    run("tools.clipboard");
    ASSERT_EQ(recorded.size(), 1u);
    const MediaItem& item = recorded[0];
    EXPECT_EQ(item.kind, MediaItem::Kind::image);
    EXPECT_EQ(item.source, MediaItem::Source::imported);
    EXPECT_EQ(item.pixelSize, std::optional<Size>(Size{64, 48}));
    EXPECT_EQ(item.url.deletingLastPathComponent().standardized().path(),
              AppFolders::managedCaptures().standardized().path());
    EXPECT_EQ(item.url.lastPathComponent().rfind("브리스클릿 클립보드", 0), 0u) << item.url.lastPathComponent();
    EXPECT_EQ(item.url.pathExtension(), "png");
    const Image written = CaptureFiles::readImage(item.url);
    EXPECT_EQ(written.width(), 64);
    EXPECT_EQ(written.pixel(5, 5), (PixelBGRA{10, 200, 30, 255}));
    ASSERT_EQ(shell.windows->imageEditors.size(), 1u);
    EXPECT_EQ(shell.windows->imageEditors[0], std::vector<Url>{item.url});
}

TEST_F(ImageCommandsTest, AClipboardWithoutAPictureSaysSoAndWritesNothing) {
    launch();
    run("tools.clipboard");
    ASSERT_EQ(shell.notices->shown.size(), 1u);
    EXPECT_EQ(shell.notices->shown[0].first, "클립보드에 이미지가 없어요");
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(shell.windows->imageEditors.empty());
}

