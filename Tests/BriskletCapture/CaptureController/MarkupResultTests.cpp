// What the controller does with a finished on-screen markup: the marks flattened onto the
// capture, the file written where the output says, the editing state and sidecar kept so the
// editor reopens the marks as items, and the bus calls of copy, save, editor and a kept capture.
#include <QImage>
#include <QMimeData>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/EditorSessions.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "ControllerHarness.h"
#include "Support/FakePasteboard.h"

using namespace capture;
using namespace capture::app;

namespace {

using Output = InlineMarkupOutput;

class MarkupResultTest : public test::ControllerHarness {
protected:
    void SetUp() override {
        ControllerHarness::SetUp();
        services.pasteboard = &pasteboard;
        services.markup = [this](std::shared_ptr<InlineMarkup> m, const Rect& bounds,
                                 std::function<void(std::optional<Output>)> completion) {
            markup = std::move(m);
            region = bounds;
            complete = std::move(completion);
            return std::shared_ptr<void>(std::make_shared<int>(0));
        };
    }

    // The markup command on (10, 10, 64, 48), with one rectangle drawn inside it.
    void openAndDraw() {
        capture().start(Mode::markup);
        drain();
        presenter->answer(SelectionResult::region(Rect(10, 10, 64, 48)));
        drain();
        // The live screen is grabbed once the closed overlays are off it.
        scheduler->advance(Controller::kToolbarSettle);
        drain();
        ASSERT_TRUE(markup) << "the markup opened";
        ASSERT_TRUE(capture().isMarkingUp());
        markup->commit(markup->marks({8, 8}, {40, 30}));
        ASSERT_EQ(markup->document.annotations.size(), 1u);
    }

    void end(std::optional<Output> output) {
        complete(output);
        drain();
        EditorSidecars::shared().waitForWrites();
        drain();
    }

    // The file holds the marks: the rectangle's colour on its edge, the capture in its middle.
    static void expectMarked(const Url& file) {
        const QImage image =
            QImage(QString::fromStdString(file.path())).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(64, 48));
        const RGBA red = AnnotationStyle::defaults(AnnotationKind::rectangle).color;
        // The rectangle's left edge at x = 8 points, y from 8 to 30 (rows 18…40 from the top).
        const QColor edge = image.pixelColor(8, 30);
        EXPECT_NEAR(edge.redF(), red.r, 0.05);
        EXPECT_NEAR(edge.greenF(), red.g, 0.05);
        EXPECT_NEAR(edge.blueF(), red.b, 0.05);
        EXPECT_EQ(image.pixel(24, 30) & 0xFFFFFF, 0x785028u) << "the capture itself inside the frame";
    }

    void expectEditable(const Url& file) {
        EXPECT_TRUE(EditorSessions::shared().contains(file)) << "the editing state is remembered";
        std::optional<EditorSidecars::Restored> sidecar = EditorSidecars::shared().read(file);
        ASSERT_TRUE(sidecar) << "the sidecar was written";
        EXPECT_EQ(sidecar->doc.annotations, markup->document.annotations);
        EXPECT_EQ(sidecar->base.pixelSize(), (Size{64, 48})) << "over the unmarked capture";
        EXPECT_EQ(sidecar->base.pixel(8, 30).r, 120) << "the base has no marks";
    }

    test::FakePasteboard pasteboard;
    std::shared_ptr<InlineMarkup> markup;
    Rect region;
    std::function<void(std::optional<Output>)> complete;
};

TEST_F(MarkupResultTest, CopySaveAndEditorEachWriteTheMarkedCaptureAndCallTheBusTheirOwnWay) {
    struct Case {
        const char* name;
        Output output;
        bool exported;
        std::vector<std::string> calls;
        std::optional<std::string> notice;
    } cases[] = {
        {"copy", Output::copy, false, {"record"}, "복사했어요"},
        {"save", Output::save, true, {"captured"}, "저장했어요"},
        {"editor", Output::editor, false, {"record", "openEditor"}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        calls.clear(), captured.clear(), recorded.clear(), editors.clear(), notices.clear(), sounds.clear();
        pasteboard.setContent(nullptr);
        make();
        ASSERT_NO_FATAL_FAILURE(openAndDraw());
        EXPECT_FALSE(capture().isWorking()) << "no capture task while the user draws";
        end(k.output);

        EXPECT_EQ(calls, k.calls);
        const std::vector<MediaItem>& items = k.output == Output::save ? captured : recorded;
        ASSERT_EQ(items.size(), 1u);
        const MediaItem& item = items[0];
        EXPECT_EQ(item.url.deletingLastPathComponent().standardized(),
                  (k.exported ? exportFolder : managedFolder()).standardized());
        EXPECT_EQ(item.source, MediaItem::Source::area);
        EXPECT_EQ(item.screenRect, std::optional<Rect>(Rect(10, 10, 64, 48)));
        EXPECT_EQ(item.pixelSize, std::optional<Size>(Size{64, 48}));
        expectMarked(item.url);
        expectEditable(item.url);
        EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::shutter});
        EXPECT_TRUE(logged("capture: saved png 64x48 mode=markup"));
        if (k.notice) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].first, *k.notice);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        if (k.output == Output::save && !notices.empty()) {
            EXPECT_EQ(notices[0].second, item.url.lastPathComponent());
        }
        if (k.output == Output::editor) {
            EXPECT_EQ(editors, std::vector<std::vector<Url>>{{item.url}});
        }
        if (k.output == Output::copy) {
            ASSERT_NE(pasteboard.content(), nullptr);
            QImage copied;
            copied.loadFromData(pasteboard.content()->data("image/png"), "PNG");
            EXPECT_EQ(copied.size(), QSize(64, 48)) << "the marked capture is on the clipboard";
        }
        EXPECT_TRUE(capture().isIdle());
    }
}

namespace {
struct RevealLog : FileRevealer {
    std::vector<Url> revealed;
    void reveal(const Url& file, std::function<void(bool)> done) override {
        revealed.push_back(file);
        if (done) done(true);
    }
};
}  // namespace

// As the toolbar's save does: the file manager shows the saved file only when the setting asks.
TEST_F(MarkupResultTest, ACancelledMarkupLeavesNoLensPictureInTheSharedStoreAndAResultKeepsIt) {
    for (const std::optional<Output> output : {std::optional<Output>(), std::optional<Output>(Output::copy)}) {
        SCOPED_TRACE(output ? "copy" : "cancel");
        make();
        ASSERT_NO_FATAL_FAILURE(openAndDraw());
        markup->magnify({30, 24});
        ASSERT_EQ(markup->document.annotations.size(), 2u);
        const std::string lens = *markup->document.annotations[1].asset;
        ASSERT_FALSE(EditorAssets::shared().image(lens).isNull());
        end(output);
        // A result's document names the lens: the editor opens the file with it as an item.
        EXPECT_EQ(EditorAssets::shared().image(lens).isNull(), !output);
    }
}

TEST_F(MarkupResultTest, ASavedMarkupIsRevealedOnlyWhenAsked) {
    for (bool reveal : {false, true}) {
        SCOPED_TRACE(reveal);
        auto revealer = std::make_shared<RevealLog>();
        services.revealer = revealer;
        captured.clear();
        preferences([&](CapturePreferences& p) { p.revealAfterSave = reveal; });
        make();
        ASSERT_NO_FATAL_FAILURE(openAndDraw());
        end(Output::save);
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(revealer->revealed, reveal ? std::vector<Url>{captured[0].url} : std::vector<Url>{});
    }
}

TEST_F(MarkupResultTest, ASaveWhoseChooserIsCancelledKeepsTheMarkedCaptureUnsavedAndStaysSilent) {
    const std::string blocked = dir.write("Blocked", "not a folder");
    preferences([&](CapturePreferences& p) { p.folder = Url::fileURL(blocked); });
    chooser->answers = {std::nullopt};
    make();
    ASSERT_NO_FATAL_FAILURE(openAndDraw());
    end(Output::save);
    ASSERT_EQ(chooser->requests.size(), 1u) << "the folder was asked for";
    ASSERT_EQ(captured.size(), 1u) << "the marks are not lost";
    EXPECT_EQ(captured[0].url.deletingLastPathComponent().standardized(), managedFolder().standardized());
    expectMarked(captured[0].url);
    expectEditable(captured[0].url);
    // The user backed out: no failure, no notice, no claim that it was saved.
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::shutter});
    EXPECT_FALSE(loggedStarting("capture: failed"));
    EXPECT_TRUE(capture().isIdle());
}

TEST_F(MarkupResultTest, AKeptMarkupIsRecordedAsAnUnsavedCaptureAndOtherFailuresAreReported) {
    make();
    ASSERT_NO_FATAL_FAILURE(openAndDraw());
    end(Output::keep);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_TRUE(captured.empty()) << "no card or clipboard routing for a kept capture";
    EXPECT_EQ(recorded[0].url.deletingLastPathComponent().standardized(), managedFolder().standardized());
    expectMarked(recorded[0].url);
    expectEditable(recorded[0].url);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(std::string(Controller::kMarkupKeptTitle),
                                         std::optional<std::string>(Controller::kMarkupKeptDetail)));
    EXPECT_TRUE(capture().isIdle());

    // A folder that fails for another reason than a cancel is the capture's failure report.
    notices.clear(), sounds.clear(), recorded.clear();
    services.exportFolder = []() -> Url { throw CaptureFileError(CaptureFileError::saveFailed); };
    make();
    ASSERT_NO_FATAL_FAILURE(openAndDraw());
    end(Output::save);
    EXPECT_TRUE(captured.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "캡처하지 못했어요");
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::failure});
    EXPECT_TRUE(capture().isIdle());
}

}  // namespace
