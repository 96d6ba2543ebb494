// The editor's bottom bar over a real window and canvas: the zoom controls and keys, the pixel
// size, the message pill, and the save control's look.
#include "EditorWindowFixture.h"

#include <QLabel>

#include <algorithm>
#include <filesystem>

using namespace capture;
using capture::test::EditorWindowFixture;

namespace {

struct EditorBottomBarTest : EditorWindowFixture {};

TEST(EditorBottomBar, ZoomsReadAsWholePercentagesAndTheMenuListsThePresets) {
    struct Case {
        double zoom;
        const char* text;
    } cases[] = {{1.0 / 3, "33%"}, {1, "100%"}, {0.125, "13%"}, {16, "1600%"}, {0.004, "1%"}, {0, "0%"}};
    for (const Case& c : cases) EXPECT_EQ(app::EditorBottomBar::zoomText(c.zoom), QString::fromUtf8(c.text));
    EXPECT_EQ(app::EditorBottomBar::pixelSizeText(1920, 1080), QStringLiteral("1920 × 1080 px"));
}

TEST_F(EditorBottomBarTest, TheZoomMenuListsThePresetsThenFitAndActualSize) {
    openWindow();
    QStringList titles;
    for (QAction* a : bottomBar().zoomMenu()->menu()->actions())
        if (!a->isSeparator()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"25%", "50%", "75%", "100%", "150%", "200%", "300%", "400%", "600%", "800%",
                                   "1200%", "1600%", QStringLiteral("화면에 맞추기"),
                                   QStringLiteral("실제 크기 (1:1)")}));
    bottomBar().zoomMenu()->menu()->actions()[5]->trigger();
    settle();
    EXPECT_DOUBLE_EQ(canvas().zoomValue(), 2);
    EXPECT_EQ(bottomBar().zoomMenu()->text(), QStringLiteral("200%"));
}

TEST_F(EditorBottomBarTest, ZoomStepsGoFromPresetToPresetWithinTheFitAnd16) {
    struct Case {
        const char* name;
        int imageWidth;
        double from;
        bool up;
        std::optional<double> to;  // none: the fit zoom
    } cases[] = {
        {"0.3 up", 400, 0.3, true, 0.5},
        {"1.0 up", 400, 1.0, true, 1.5},
        {"16 up stays", 400, 16, true, 16},
        {"0.25 down with a larger fit stays", 400, 0.25, false, 0.25},
        {"0.25 down to a smaller fit", 4000, 0.25, false, std::nullopt},
        {"1.5 down", 400, 1.5, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        // A file of its own: the last case's session would come back otherwise.
        file = Url::fileURL(dir.write(std::string(c.name) + ".png", "not read"));
        openWindow(test::solidImage(c.imageWidth, c.imageWidth * 3 / 4));
        canvas().setZoom(c.from);
        settle();
        ASSERT_DOUBLE_EQ(canvas().zoomValue(), c.from);
        (c.up ? bottomBar().zoomInButton() : bottomBar().zoomOutButton())->click();
        settle();
        const double fit = canvas().fitZoom();
        if (!c.to) {
            ASSERT_LT(fit, 0.25) << "the case needs a canvas that fits below 25 %";
        }
        EXPECT_DOUBLE_EQ(canvas().zoomValue(), c.to.value_or(fit));
    }
}

TEST_F(EditorBottomBarTest, FitIsOffWhileFittedAndItsKeysFollowTheZoom) {
    openWindow();
    EXPECT_TRUE(model().fitMode());
    EXPECT_FALSE(bottomBar().fitButton()->isEnabled());
    EXPECT_FALSE(bottomBar().shortcut(QKeySequence(Qt::CTRL | Qt::Key_0))->isEnabled());

    // Ctrl+= steps up anywhere in the window, here with the canvas focused.
    const double fitted = canvas().zoomValue();
    QTest::keyClick(&canvas(), Qt::Key_Equal, Qt::ControlModifier);
    settle();
    EXPECT_GT(canvas().zoomValue(), fitted);
    EXPECT_FALSE(model().fitMode());
    EXPECT_TRUE(bottomBar().fitButton()->isEnabled());
    EXPECT_TRUE(bottomBar().shortcut(QKeySequence(Qt::CTRL | Qt::Key_0))->isEnabled());

    QTest::keyClick(&canvas(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&canvas(), Qt::Key_Minus, Qt::ControlModifier);
    settle();
    EXPECT_LT(canvas().zoomValue(), fitted);

    QTest::keyClick(&canvas(), Qt::Key_0, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(canvas().fitting());
    EXPECT_DOUBLE_EQ(canvas().zoomValue(), canvas().fitZoom());
    EXPECT_TRUE(model().fitMode());
    EXPECT_FALSE(bottomBar().fitButton()->isEnabled());

    bottomBar().actualSizeButton()->click();
    settle();
    EXPECT_DOUBLE_EQ(canvas().zoomValue(), 1);
    EXPECT_EQ(bottomBar().zoomMenu()->text(), QStringLiteral("100%"));
}

TEST_F(EditorBottomBarTest, ThePixelSizeIsWhatASaveWouldWrite) {
    openWindow(test::solidImage(400, 300));
    EXPECT_EQ(bottomBar().pixelSizeLabel()->text(), QStringLiteral("400 × 300 px"));
    AnnotationDocument doc = model().doc();
    doc.backdrop.kind = BackdropKind::solid;
    doc.backdrop.padding = 50;
    model().commit(doc);
    EXPECT_EQ(bottomBar().pixelSizeLabel()->text(), QStringLiteral("500 × 400 px"));
}

TEST_F(EditorBottomBarTest, TheMessagePillShowsOnlyAMessageAndCutsALongOneInTheMiddle) {
    openWindow();
    EXPECT_FALSE(bottomBar().messagePill()->isVisibleTo(&bottomBar()));
    const std::string start = "시작하는 말 ", end = " 끝나는 말";
    model().setMessage(start + std::string(400, 'x') + end);
    settle();
    ASSERT_TRUE(bottomBar().messagePill()->isVisibleTo(&bottomBar()));
    const QString shown = bottomBar().messageLabel()->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(start).left(3))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromStdString(end).right(3))) << shown.toStdString();
    EXPECT_LE(bottomBar().messagePill()->width(), bottomBar().width());
    // The message clears itself 3.5 s after it was set, and the pill goes with it.
    scheduler->advance(EditorModel::kMessageSeconds);
    settle();
    EXPECT_FALSE(bottomBar().messagePill()->isVisibleTo(&bottomBar()));
}

TEST_F(EditorBottomBarTest, TheSaveControlSaysWhatAClickWillDo) {
    openWindow();
    EXPECT_EQ(bottomBar().saveButton()->text(), QStringLiteral("저장"));
    EXPECT_EQ(bottomBar().saveButton()->toolTip(),
              QStringLiteral("\u2018이름 편집\u2019 사본으로 저장 (Ctrl+S). 원본은 그대로 둬요."));
    model().setTool(EditorTool::crop);
    EXPECT_EQ(bottomBar().saveButton()->text(), QStringLiteral("자르기 확정"));
    QStringList items;
    for (QAction* a : bottomBar().saveMenu()->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("저장하고 닫기"), QStringLiteral("다른 이름으로 저장…")}));
}

TEST_F(EditorBottomBarTest, ZoomControlsDoNothingWithoutACanvas) {
    openWindow();
    const double before = canvas().zoomValue();
    model().attachCanvas({});
    bottomBar().zoomInButton()->click();
    bottomBar().actualSizeButton()->click();
    settle();
    EXPECT_DOUBLE_EQ(canvas().zoomValue(), before);
}

}  // namespace

namespace {

// The bar over a model that really saves: the application's saving services, the fixture's
// stores, and a picture file beside which the copies land.
struct SavingBottomBar : EditorWindowFixture {
    std::vector<EditorSaveRequest> saveAsks;
    std::optional<EditorSaveChoice> saveChoice;

    void openSaving() {
        file = Url::fileURL(dir.file("Saved/화면.png"));
        createDirectories(dir.file("Saved"));
        ASSERT_FALSE(writeFileAtomically(file.path(), PngCodec::encode(test::solidImage(400, 300), {})));
        EditorModel::Services s = services();
        s.copyImage = nullptr;
        s.sidecars = &sidecars;
        app::ImageEditorView::Options o = options(std::move(s));
        o.addWindowServices = [this](EditorModel::Services& services, QWidget* window) {
            app::ImageEditorView::addStandardWindowServices(services, window);
            // The save-as dialog, answered here.
            services.chooseSaveFile = [this](const EditorSaveRequest& request) {
                saveAsks.push_back(request);
                return saveChoice;
            };
        };
        view = std::make_unique<app::ImageEditorView>(
            file, CaptureFiles::readImage(file), [this](const MediaItem& item) { finished.push_back(item); },
            [this] { ++closes; }, std::move(o));
        view->resize(980, 660);
        view->show();
        settle();
    }
    std::vector<std::string> shots() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("Saved")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SavingBottomBar, TheSaveHelpChangesAfterTheFirstSaveAndCtrlSWritesTheCopy) {
    openSaving();
    model().add({box(AnnotationKind::rectangle, Rect(20, 20, 100, 60))}, false);
    EXPECT_EQ(bottomBar().saveButton()->toolTip(), app::EditorBottomBar::saveHelp(false));
    QTest::keyClick(&canvas(), Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(shots(), (std::vector<std::string>{"화면 편집.png", "화면.png"}));
    EXPECT_EQ(bottomBar().saveButton()->toolTip(), QStringLiteral("편집 사본에 다시 저장 (Ctrl+S)"));
    EXPECT_EQ(bottomBar().messageLabel()->fullText(), QStringLiteral("\u2018화면 편집.png\u2019에 저장했어요."));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].url.lastPathComponent(), "화면 편집.png");
}

TEST_F(SavingBottomBar, CtrlShiftSAsksWhereToSaveThoughNoControlShowsTheKey) {
    openSaving();
    saveChoice = EditorSaveChoice{Url::fileURL(dir.file("Saved/다른 이름.jpg")), CaptureImageFormat::jpeg};
    QTest::keyClick(&canvas(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_EQ(saveAsks.size(), 1u);
    EXPECT_EQ(saveAsks[0].name, "화면 편집");
    EXPECT_EQ(shots(), (std::vector<std::string>{"다른 이름.jpg", "화면.png"}));
    EXPECT_EQ(bottomBar().saveButton()->toolTip(), app::EditorBottomBar::saveHelp(true));
    // The menu's entry asks the same.
    saveChoice.reset();
    for (QAction* a : bottomBar().saveMenu()->actions())
        if (a->text() == QStringLiteral("다른 이름으로 저장…")) a->trigger();
    EXPECT_EQ(saveAsks.size(), 2u);
}

TEST_F(SavingBottomBar, WithTheCropToolTheSaveKeyOnlyConfirmsTheCrop) {
    openSaving();
    model().setTool(EditorTool::crop);
    model().setCropDraft(Rect(50, 50, 200, 100));
    EXPECT_EQ(bottomBar().saveButton()->text(), QStringLiteral("자르기 확정"));
    QTest::keyClick(&canvas(), Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(shots(), std::vector<std::string>{"화면.png"}) << "nothing written";
    EXPECT_TRUE(finished.empty());
    EXPECT_NE(model().tool(), EditorTool::crop);
    EXPECT_EQ(model().pixelSize(), (AnnotationDocument::PixelSize{200, 100}));
    EXPECT_EQ(bottomBar().pixelSizeLabel()->text(), QStringLiteral("200 × 100 px"));
    EXPECT_EQ(bottomBar().saveButton()->text(), QStringLiteral("저장"));
}

TEST_F(SavingBottomBar, ACopyShowsItsConfirmationFor1Point2SecondsFromTheLastCopy) {
    openSaving();
    bottomBar().copyButton()->click();
    EXPECT_EQ(bottomBar().copyButton()->text(), QStringLiteral("복사됨"));
    EXPECT_TRUE(bottomBar().copyButton()->isActive());
    scheduler->advance(1.0);
    bottomBar().copyButton()->click();
    scheduler->advance(1.0);
    settle();
    EXPECT_EQ(bottomBar().copyButton()->text(), QStringLiteral("복사됨")) << "1.2 s from the second copy";
    scheduler->advance(0.3);
    settle();
    EXPECT_EQ(bottomBar().copyButton()->text(), QStringLiteral("복사"));
    EXPECT_FALSE(bottomBar().copyButton()->isActive());
    EXPECT_EQ(shots(), std::vector<std::string>{"화면.png"}) << "a copy writes nothing beside the file";
}

}  // namespace
