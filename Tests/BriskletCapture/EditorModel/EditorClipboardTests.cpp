// The editor on the desktop's side: annotations through the clipboard under their own type, a
// picture from another application, and the default preset flattened by the real renderer.
#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <filesystem>

#include "BriskletCapture/Editor/EditorClipboard.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Annotations/AnnotationClipboard.h"
#include "CaptureCore/Editor/Annotations/AnnotationInput.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/FakePasteboard.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

Image solid(int w, int h, PixelBGRA p) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b));
}

struct EditorClipboardTest : ::testing::Test {
    test::TempDir dir;
    test::FakePasteboard board;
    app::EditorClipboard clipboard{&board};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{dir.file("defaults.json")};
    EditorAssets assets;
    EditorSessions sessions;

    std::shared_ptr<EditorModel> open() {
        EditorModel::Services s;
        s.mainThread = main;
        s.background = main;
        s.scheduler = scheduler;
        s.clock = scheduler->clock();
        s.defaults = &defaults;
        s.sessions = &sessions;
        s.assets = &assets;
        s.pasteboard = &clipboard;
        s.measure = [](const std::string& text, const AnnotationStyle& style) {
            return Size{8.0 * double(text.size()), style.fontSize};
        };
        auto model = EditorModel::create(Url::fileURL(dir.file("a.png")), solid(300, 200, {0, 0, 0, 255}),
                                         [](const MediaItem&) {}, [] {}, std::move(s));
        model->setTool(EditorTool::select);
        return model;
    }
};

TEST_F(EditorClipboardTest, CopiedItemsTravelAloneUnderTheirOwnTypeToAnotherEditor) {
    auto first = open();
    Annotation arrow(Uuid::random(), AnnotationKind::arrow, Rect(), {{10, 10}, {60, 40}});
    first->add({arrow}, true);
    first->copySelection();
    ASSERT_NE(board.content(), nullptr);
    EXPECT_EQ(board.content()->formats(), QStringList{QStringLiteral("com.brisklet.capture.annotations")});
    EXPECT_EQ(board.writes, 1);

    auto second = open();
    second->paste();
    ASSERT_EQ(second->doc().annotations.size(), 1u);
    EXPECT_EQ(second->doc().annotations[0].points[0], (Point{22, -2}));
}

TEST_F(EditorClipboardTest, APictureOfAnotherApplicationComesInAtItsPointSize) {
    QImage picture(200, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    picture.setDevicePixelRatio(2);
    auto content = std::make_unique<QMimeData>();
    content->setImageData(picture);
    board.setContent(std::move(content));
    auto model = open();
    model->paste();
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    const Annotation& layer = model->doc().annotations[0];
    EXPECT_EQ(layer.kind, AnnotationKind::image);
    EXPECT_EQ(layer.rect.size, (Size{100, 50}));
    EXPECT_EQ(assets.image(*layer.asset).width(), 200);
}

TEST_F(EditorClipboardTest, AnnotationDataBeyondTheLimitsFallsBackToTheMessage) {
    auto content = std::make_unique<QMimeData>();
    content->setData(QStringLiteral("com.brisklet.capture.annotations"),
                     QByteArray(int(AnnotationInput::clipboard.maxBytes + 1), ' '));
    board.setContent(std::move(content));
    auto model = open();
    model->paste();
    EXPECT_TRUE(model->doc().annotations.empty());
    EXPECT_EQ(model->message(), EditorModel::kNothingToPasteMessage);
}

TEST(DefaultPreset, TheRendererLaysTheGradientAroundTheCapture) {
    test::TempDir dir;
    const std::string capture = dir.file("capture.png");
    ASSERT_FALSE(writeFileAtomically(capture, PngCodec::encode(solid(120, 80, {0, 0, 255, 255}))));
    EditorAssets assets;
    EditorSidecars sidecars(EditorSidecars::Options{
        dir.file("Sidecars"), std::make_shared<ManualExecutor>(), &assets, nullptr,
        [](const AnnotationDocument& doc, const Image& base, bool autoExpand) {
            return EditorRenderer::exportImage(doc, base, std::nullopt, autoExpand);
        }});
    EditorPreferences prefs;
    CanvasPreset preset;
    preset.backdrop.kind = BackdropKind::gradient;
    preset.backdrop.padding = 30;
    preset.backdrop.shadow = 0;
    preset.backdrop.cornerRadius = 0;
    prefs.presets = {preset};
    prefs.defaultPresetID = preset.id;
    prefs.applyDefaultPresetToNewCaptures = true;
    ASSERT_TRUE(sidecars.applyDefaultPreset(Url::fileURL(capture), prefs));

    const Image result = CaptureFiles::readImage(Url::fileURL(capture));
    ASSERT_EQ(result.pixelSize(), (Size{180, 140}));
    EXPECT_EQ(result.pixel(90, 70), (PixelBGRA{0, 0, 255, 255}));  // the capture in the middle
    EXPECT_NE(result.pixel(3, 3), (PixelBGRA{0, 0, 255, 255}));    // the gradient around it
    EXPECT_EQ(result.pixel(3, 3).a, 255);
    auto restored = sidecars.read(Url::fileURL(capture), result.pixelSize());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc.backdrop.kind, BackdropKind::gradient);
    EXPECT_EQ(restored->base.pixelSize(), (Size{120, 80}));
}

}  // namespace
