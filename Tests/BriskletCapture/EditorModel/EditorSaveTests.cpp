// Saving and handing on with this system's services: Qt's save dialog that asks about the name it
// will really write, the renderer's flattening into the saved file, the desktop's clipboard, and
// pins that are claimed only when a pinned window shows the picture.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>

#include "BriskletCapture/Editor/EditorSaveDialog.h"
#include "BriskletCapture/Editor/EditorSaveServices.h"
#include "BriskletCapture/Library/Pins/PinController.h"
#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "CaptureCore/EditorModel/EditorModelFixture.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "Support/FakeScreenLocator.h"

using namespace capture;
using namespace capture::app;

namespace {

void processEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct SaveDialog : ::testing::Test {
    test::TempDir dir;

    EditorSaveRequest request() {
        EditorSaveRequest r;
        r.directory = Url::fileURL(dir.path());
        r.name = "a 편집";
        r.formats = {CaptureImageFormat::png, CaptureImageFormat::jpeg, CaptureImageFormat::webp};
        r.format = CaptureImageFormat::png;
        return r;
    }

    // Picks a format as the user does, through the dialog's own list.
    static void choose(EditorSaveDialog& dialog, CaptureImageFormat format) {
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_TRUE(combo);
        const int index = combo->findText(EditorSaveDialog::nameFilter(format));
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        emit combo->textActivated(combo->itemText(index));
    }
};

struct Editing : test::EditorModelFixture {
    AppBus bus;
    std::vector<std::string> notices;
    std::vector<MediaItem> reported;

    void SetUp() override {
        EditorTemporary::setFolderOverride(Url::fileURL(dir.file("Temporary")));
        bus.notify = [this](const std::string& title, const std::optional<std::string>&) {
            notices.push_back(title);
        };
    }
    void TearDown() override {
        EditorTemporary::setFolderOverride(std::nullopt);
        processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<EditorModel> openEditor(Image image = test::solidImage(80, 60)) {
        EditorModel::Services s = services();
        s.sidecars = &sidecars;
        s.copyImage = nullptr;
        addSaveServices(s, {&bus, {}});
        auto model = EditorModel::create(
            file, std::move(image), [this](const MediaItem& item) { reported.push_back(item); }, [] {},
            std::move(s));
        drain();
        return model;
    }
};

}  // namespace

TEST_F(SaveDialog, OffersEachFormatAndStartsWithTheNameInThePreselectedOne) {
    EditorSaveRequest r = request();
    r.format = CaptureImageFormat::jpeg;
    EditorSaveDialog dialog(r);
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"PNG (*.png)", "JPEG (*.jpg *.jpeg)", "WebP (*.webp)"}));
    EXPECT_EQ(dialog.selectedNameFilter(), "JPEG (*.jpg *.jpeg)");
    ASSERT_TRUE(dialog.nameField());
    EXPECT_EQ(dialog.nameField()->text(), "a 편집.jpg");
    EXPECT_EQ(QDir(dialog.directory()).absolutePath().toStdString(), dir.path());

    // A format the machine cannot write is not offered, nor preselected.
    r.format = CaptureImageFormat::heic;
    EditorSaveDialog fallback(r);
    EXPECT_EQ(fallback.format(), CaptureImageFormat::png);
}

TEST_F(SaveDialog, TheReplaceQuestionNamesTheFileWithTheChosenFormatsExtension) {
    dir.write("b.webp", "an earlier export");
    EditorSaveDialog dialog(request());
    dialog.show();
    // The dialog lists the folder in the background; the user sees it before typing.
    auto* files = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(files);
    for (int i = 0; i < 500 && files->rowCount(files->index(QString::fromStdString(dir.path()))) == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    processEvents();

    dialog.nameField()->setText("b");
    choose(dialog, CaptureImageFormat::webp);
    EXPECT_EQ(dialog.nameField()->text(), "b.webp") << "choosing a format gives the typed name its extension";

    // Every question box is answered "no" and remembered, so an unexpected one fails the test
    // instead of waiting for a user.
    QStringList questions;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                questions << box->text();
                box->button(QMessageBox::No)->click();
                return;
            }
    });
    answer.start(10);

    // Typed again with the old extension: accepting fixes it first, so the question is about b.webp.
    dialog.nameField()->setText("b.png");
    dialog.accept();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("b.webp")) << questions[0].toStdString();
    EXPECT_FALSE(dialog.choice()) << "declining keeps the dialog open";

    dialog.nameField()->setText("c.jpeg");
    dialog.accept();
    answer.stop();
    EXPECT_EQ(questions.size(), 1) << questions.back().toStdString();
    const auto choice = dialog.choice();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->file.path(), dir.file("c.webp"));
    EXPECT_EQ(choice->format, CaptureImageFormat::webp);
}

TEST_F(Editing, TheSavedCopyIsTheRenderedPictureAndTheCopyIsOnTheDesktopsClipboard) {
    auto model = openEditor();
    AnnotationDocument d = model->doc();
    d.backdrop.kind = BackdropKind::solid;
    d.backdrop.padding = 10;
    model->commit(std::move(d));
    model->save();
    ASSERT_EQ(reported.size(), 1u) << model->message();
    const auto saved = ImageDecoder::decodeFile(reported[0].url.path());
    ASSERT_TRUE(saved);
    EXPECT_GT(saved->image.width(), 80) << "the backdrop is part of the saved picture";
    EXPECT_EQ(reported[0].pixelSize, (Size{double(saved->image.width()), double(saved->image.height())}));

    model->copyImage();
    EXPECT_EQ(model->message(), EditorModel::kImageCopiedMessage);
    const QMimeData* content = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->hasImage());
    // The capture preference copies the file beside the picture: the temporary export.
    ASSERT_TRUE(content->hasUrls());
    const std::string copied = content->urls().front().toLocalFile().toStdString();
    EXPECT_EQ(lastPathComponent(copied), "shot 편집.png");
    EXPECT_EQ(parentPath(parentPath(copied)), dir.file("Temporary"));
}

TEST_F(Editing, APinIsClaimedOnlyOnceThePinControllerShowsIt) {
    auto screens = std::make_shared<test::FakeScreenLocator>();
    screens->main = ScreenArea{QRect(0, 0, 1512, 982), QRect(0, 38, 1512, 944)};
    screens->list = {*screens->main};
    bool readable = true;
    PinServices ps;
    ps.bus = &bus;
    ps.scheduler = scheduler;
    ps.screens = screens;
    ps.selectionActive = [] { return false; };
    ps.reduceMotion = [] { return true; };
    ps.windowsChanged = [] {};
    ps.setInputTransparent = [](QWidget*, bool) { return true; };
    ps.activeWindow = []() -> std::optional<uint64_t> { return std::nullopt; };
    ps.activateWindow = [](uint64_t) {};
    ps.readImage = [&readable](const Url& url) {
        if (!readable) throw CaptureFileError(CaptureFileError::unreadable);
        return CaptureFiles::readImage(url);
    };
    auto pins = PinController::create(std::move(ps));
    auto model = openEditor();

    // Nothing wired to the bus's slot: nobody pins, so nothing is claimed.
    bus.pin = nullptr;
    model->pinToScreen();
    EXPECT_EQ(model->message(), "");

    bus.pin = [&pins](const MediaItem& item) { pins->pin(item, std::nullopt); };
    readable = false;
    model->pinToScreen();
    EXPECT_EQ(model->message(), "");
    EXPECT_EQ(pins->count(), 0u);
    EXPECT_EQ(notices, (std::vector<std::string>{PinController::unreadableNotice}));

    readable = true;
    model->pinToScreen();
    EXPECT_EQ(model->message(), EditorModel::kPinnedMessage);
    EXPECT_EQ(pins->count(), 1u);
    pins->closeAll();
}
