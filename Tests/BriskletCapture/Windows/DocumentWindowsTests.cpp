#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <filesystem>

#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"
#include "BriskletCapture/Editor/ImageEditorView.h"
#include "BriskletCapture/Services/DocumentWindows.h"
#include "BriskletCapture/Tools/ColorResultView.h"
#include "BriskletCapture/Tools/ImageCombineOptionsView.h"
#include "BriskletCapture/Tools/TextResultView.h"
#include "BriskletCapture/Video/GIF/GIFResizeView.h"
#include <QPushButton>
#include "BriskletCapture/Shell/Shell.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "Support/TempDir.h"

using namespace capture;
using app::ActivationPolicy;
using app::DocumentWindows;

namespace {

// The notice of a file that cannot be read names the file.
std::pair<std::string, std::optional<std::string>> unreadableNotice(const std::string& name) {
    return {"이미지를 열지 못했어요", name + ": 이미지 파일을 열 수 없어요."};
}

// A one-pixel GIF: Qt reads GIFs but cannot write them.
const char kTinyGif[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b";

std::string png(const test::TempDir& dir, const std::string& name, QSize size = {8, 6},
                QColor color = Qt::red) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    const std::string path = dir.file(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

std::string gif(const test::TempDir& dir, const std::string& name) {
    return dir.write(name, std::string(kTinyGif, sizeof kTinyGif - 1));
}

Url dotted(const std::string& path) {
    const std::filesystem::path p(path);
    return *Url::parse("file://" + p.parent_path().string() + "/./" + p.filename().string());
}

void dropClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A table over its own bus that records what it tells the rest of the application.
class Windows : public ::testing::Test {
protected:
    Windows() {
        bus.notify = [this](const std::string& title, const std::optional<std::string>& detail) {
            notices.emplace_back(title, detail);
        };
        bus.captured = [this](const MediaItem& item) { routed.push_back(item); };
        windows.editorOpened = [this](const Url& file) { opened.push_back(file); };
        windows.editorClosed = [this](const Url& file) { closed.push_back(file); };
        windows.settingsClosed = [this] { ++settingsClosings; };
        windows.openingWork = work;
        windows.mainThread = main;
    }

    // Opens the files and lets their reading finish and land, as the pool and the main loop would.
    void open(const std::vector<Url>& files) { open(windows, files); }
    void open(DocumentWindows& into, const std::vector<Url>& files) {
        into.openImageEditor(files);
        settle();
    }
    void settle() {
        while (work->drain() + main->drain() > 0) {
        }
    }
    ~Windows() override { dropClosedWindows(); }

    QWidget* openPlain(const std::string& id) {
        return windows.present(id, {QString::fromStdString(id), QSize(300, 200), std::nullopt}, new QWidget);
    }

    test::TempDir dir;
    app::AppBus bus;
    std::shared_ptr<ManualExecutor> work = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    DocumentWindows windows{bus};
    std::vector<std::pair<std::string, std::optional<std::string>>> notices;
    std::vector<MediaItem> routed;
    std::vector<Url> opened, closed;
    int settingsClosings = 0;
};

TEST_F(Windows, OneImageWindowPerFileWhicheverFormOfThePathOpensIt) {
    const std::string path = png(dir, "shot.png");
    const Url plain = Url::fileURL(path);
    const Url withDot = dotted(path);
    ASSERT_NE(plain, withDot) << "the two forms must differ as URLs for this test to mean anything";

    open({withDot});
    const std::string id = "image:" + path;
    ASSERT_EQ(windows.windowIds(), std::vector<std::string>{id});
    QWidget* window = windows.window(id);
    window->showMinimized();

    open({plain});
    EXPECT_EQ(windows.windowIds(), std::vector<std::string>{id});
    EXPECT_EQ(windows.window(id), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized()) << "the second request brings the open window back";
    EXPECT_EQ(opened, std::vector<Url>{withDot}) << "quick access hears of the file once, as first handed";
    EXPECT_EQ(windows.editorFile(id), withDot);
    EXPECT_TRUE(notices.empty());
}

TEST_F(Windows, EditorWindowsFollowTheStandardRecipe) {
    const std::string image = png(dir, "화면 1.png");
    const std::string video = gif(dir, "clip.gif");
    open({Url::fileURL(image)});
    windows.openVideoEditor(Url::fileURL(video));

    struct Case {
        std::string id;
        QString title;
        QSize size;
        QSize smallest;  // empty: no minimum of its own
    } cases[] = {
        {"image:" + image, QStringLiteral("화면 1.png"), QSize(980, 660), QSize(780, 480)},
        {"video:" + video, QStringLiteral("clip.gif"), QSize(860, 640), QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* window = windows.window(c.id);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), c.title);
        // The offscreen screen is narrower than the standard size (below): the window keeps the
        // standard height and takes the screen's width.
        EXPECT_EQ(window->height(), c.size.height());
        EXPECT_LT(window->width(), c.size.width());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isWindow());
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose)) << "the table decides when a window goes";
        const QRect area = window->screen()->availableGeometry();
        ASSERT_TRUE(area.width() < c.size.width() || area.height() < c.size.height())
            << "the offscreen screen is smaller than an editor";
        EXPECT_TRUE(area.contains(window->geometry())) << "the window opens inside the screen";
        EXPECT_LE(window->minimumWidth(), area.width()) << "and can be shrunk to it";
        if (!c.smallest.isEmpty()) {
            // Dragged smaller than its content allows, the window stops at the editor's minimum.
            window->resize(300, 200);
            EXPECT_GE(window->width(), c.smallest.width());
            EXPECT_GE(window->height(), c.smallest.height());
            window->resize(c.size);
        }
    }
    // A GIF opens in the view that makes it smaller; a movie, for now, says its editor is not built.
    EXPECT_NE(windows.window("video:" + video)->findChild<capture::app::GIFResizeView*>(), nullptr);
    const std::string movie = dir.write("clip.mp4", "a movie");
    windows.openVideoEditor(Url::fileURL(movie));
    auto* notice = windows.window("video:" + movie)->findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("동영상 편집기는 아직 쓸 수 없어요"));
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);
}

TEST_F(Windows, AnUnreadableImageGivesOneNoticeAndTheOthersStillOpen) {
    const std::string first = png(dir, "a.png");
    const std::string last = png(dir, "c.png");
    const std::string unreadable = CaptureFileError(CaptureFileError::unreadable).what();
    const std::string tooLarge = CaptureFileError(CaptureFileError::tooLarge).what();
    struct Case {
        const char* name;
        std::function<Url()> middle;
        std::string reason;
    } cases[] = {
        {"bytes that are no image", [&] { return Url::fileURL(dir.write("b.png", "not an image")); },
         unreadable},
        {"a missing file", [&] { return Url::fileURL(dir.file("gone.png")); }, unreadable},
        {"a web address", [] { return *Url::parse("https://example.com/b.png"); }, unreadable},
        {"an image wider than any decoder accepts",
         [&] {
             return Url::fileURL(png(dir, "wide.png", {16385, 1}));
         },
         tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentWindows table(bus);
        table.openingWork = work;
        table.mainThread = main;
        notices.clear();
        const Url middle = c.middle();
        open(table, {Url::fileURL(first), middle, Url::fileURL(last)});
        dropClosedWindows();
        EXPECT_EQ(table.windowIds(), (std::vector<std::string>{"image:" + first, "image:" + last}));
        EXPECT_EQ(table.window(DocumentWindows::imageWindowId(middle)), nullptr);
        EXPECT_EQ(notices, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                               {"이미지를 열지 못했어요", middle.lastPathComponent() + ": " + c.reason}}));
    }
}

TEST_F(Windows, SeveralImagesThatCannotOpenAreNamedInOneNotice) {
    const std::string good = png(dir, "a.png");
    const Url broken = Url::fileURL(dir.write("b.png", "not an image"));
    const Url huge = Url::fileURL(png(dir, "huge.png", {16385, 1}));
    open({broken, Url::fileURL(good), huge});
    dropClosedWindows();
    EXPECT_EQ(windows.windowIds(), std::vector<std::string>{"image:" + good});
    ASSERT_EQ(notices.size(), 1u) << "one notice, not one replacing the other";
    EXPECT_EQ(notices[0].first, "이미지를 열지 못했어요");
    EXPECT_EQ(notices[0].second,
              "b.png: " + std::string(CaptureFileError(CaptureFileError::unreadable).what()) +
                  "\nhuge.png: " + CaptureFileError(CaptureFileError::tooLarge).what());
}

TEST_F(Windows, FocusBringsAnOpenWindowToTheFront) {
    EXPECT_FALSE(windows.focus("settings"));
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::accessory) << "focusing nothing changes nothing";

    QWidget* first = openPlain("combine");
    QWidget* second = openPlain("shortcuts");
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), second);

    EXPECT_TRUE(windows.focus("combine"));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), first);

    second->showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(windows.focus("shortcuts"));
    QApplication::processEvents();
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->isMinimized());
    EXPECT_EQ(QApplication::activeWindow(), second);
    EXPECT_EQ(windows.windowIds().size(), 2u) << "focusing opens nothing";
}

TEST_F(Windows, TheLastWindowClosingMakesTheApplicationAnAccessoryAgain) {
    QWidget* first = openPlain("combine");
    QWidget* second = openPlain("text:1");
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);

    first->close();
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular) << "one window is still open";
    EXPECT_EQ(windows.windowIds(), std::vector<std::string>{"text:1"});
    second->close();
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(windows.windowIds().empty());
    EXPECT_FALSE(windows.hasVisibleWindows());

    // A window that has left the table changes nothing when it closes again.
    openPlain("whatsnew");
    first->close();
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(windows.windowIds(), std::vector<std::string>{"whatsnew"});
}

TEST_F(Windows, ClosingAnEditorReleasesItsFileOnce) {
    const std::string image = png(dir, "a.png");
    const std::string video = gif(dir, "b.gif");
    std::function<void()> closeEditor;
    windows.makeImageEditor = [&](DocumentWindows::ImageEditorContent content) {
        closeEditor = content.close;
        return new QWidget;
    };
    const Url imageUrl = dotted(image);
    open({imageUrl});
    windows.openVideoEditor(Url::fileURL(video));
    windows.showTextResult("글자", {}, {});

    windows.window("image:" + image)->close();
    EXPECT_EQ(closed, std::vector<Url>{imageUrl}) << "the very URL quick access was told of";
    closeEditor();
    windows.window("video:" + video)->close();
    EXPECT_EQ(closed, (std::vector<Url>{imageUrl, Url::fileURL(video)}));
    ASSERT_EQ(windows.windowIds().size(), 1u);
    windows.window(windows.windowIds().front())->close();
    EXPECT_EQ(closed.size(), 2u) << "a text result has no file";
    EXPECT_FALSE(windows.editorFile("image:" + image));

    // The editor's own close closure closes the window it belongs to, and runs the same clean-up.
    open({imageUrl});
    closeEditor();
    EXPECT_EQ(windows.window("image:" + image), nullptr);
    EXPECT_EQ(closed.size(), 3u);
    EXPECT_EQ(opened.size(), 3u);
}

// A content that asks before it goes, as an editor with unsaved changes does.
class Reluctant : public QWidget {
public:
    bool refuse = true;
    int asked = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++asked;
        if (refuse) event->ignore();
        else event->accept();
    }
};

TEST_F(Windows, AWindowThatRefusesToCloseStaysInTheTable) {
    // A window of the table with its own handler, and a document whose content refuses.
    app::WindowTable& table = windows.table();
    auto* own = new Reluctant;
    table.enter("whatsnew", own);
    const std::string image = png(dir, "a.png");
    Reluctant* editor = nullptr;
    windows.makeImageEditor = [&](DocumentWindows::ImageEditorContent) { return editor = new Reluctant; };
    open({Url::fileURL(image)});
    QWidget* frame = windows.window("image:" + image);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(editor, nullptr);

    EXPECT_FALSE(own->close());
    EXPECT_FALSE(frame->close());
    dropClosedWindows();
    EXPECT_EQ(own->asked, 1);
    EXPECT_EQ(editor->asked, 1) << "the editor decides for its window";
    EXPECT_EQ(windows.windowIds(), (std::vector<std::string>{"image:" + image, "whatsnew"}));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(closed.empty()) << "the file is still being edited";

    // Once they agree, the windows leave as before, and only once.
    own->refuse = false;
    editor->refuse = false;
    QPointer<QWidget> ownAlive(own), frameAlive(frame);
    EXPECT_TRUE(own->close());
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(windows.windowIds().empty());
    EXPECT_EQ(closed, std::vector<Url>{Url::fileURL(image)});
    dropClosedWindows();
    EXPECT_TRUE(ownAlive.isNull());
    EXPECT_TRUE(frameAlive.isNull());
}

TEST_F(Windows, EveryDocumentWindowHasTheMenuBarItIsGiven) {
    std::vector<QWidget*> asked;
    windows.makeMenuBar = [&](QWidget* window) {
        asked.push_back(window);
        auto* bar = new QMenuBar(window);
        bar->addMenu(QStringLiteral("윈도우"));
        return bar;
    };
    const std::string image = png(dir, "a.png");
    open({Url::fileURL(image)});
    windows.openVideoEditor(Url::fileURL(gif(dir, "b.gif")));
    windows.showTextResult("글자", {}, {});
    ASSERT_EQ(windows.windowIds().size(), 3u);
    ASSERT_EQ(asked.size(), 3u);
    for (const std::string& id : windows.windowIds()) {
        QWidget* window = windows.window(id);
        EXPECT_NE(std::find(asked.begin(), asked.end(), window), asked.end()) << id;
        auto* bar = window->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_EQ(window->layout()->menuBar(), bar) << "laid out above the content";
    }
}

TEST_F(Windows, SettingsClosingEndsAShortcutRecordingAndAReplacedWindowCleansUp) {
    QWidget* settings = openPlain("settings");
    openPlain("onboarding");
    QWidget* replacement = openPlain("onboarding");
    EXPECT_EQ(windows.window("onboarding"), replacement);
    EXPECT_EQ(windows.windowIds().size(), 2u);
    EXPECT_EQ(settingsClosings, 0);
    settings->close();
    EXPECT_EQ(settingsClosings, 1);
    replacement->close();
    EXPECT_EQ(settingsClosings, 1);
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(Windows, AnEditorIsBuiltFromItsFileAndItsImageAndRoutesWhatItSaves) {
    const std::string path = png(dir, "a.png", {12, 7});
    std::optional<DocumentWindows::ImageEditorContent> given;
    windows.makeImageEditor = [&](DocumentWindows::ImageEditorContent content) {
        given = content;
        return new QWidget;
    };
    open({Url::fileURL(path)});
    ASSERT_TRUE(given);
    EXPECT_EQ(given->url, Url::fileURL(path));
    EXPECT_EQ(given->image.width(), 12);
    EXPECT_EQ(given->image.height(), 7);
    EXPECT_EQ(given->image.pixel(3, 3), (PixelBGRA{0, 0, 255, 255}));

    MediaItem edited;
    edited.url = Url::fileURL(dir.file("a edited.png"));
    edited.source = MediaItem::Source::editor;
    given->finished(edited);
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].url, edited.url);
}

TEST_F(Windows, TheImageWindowIsTheEditorOnItsFileShowingThePicture) {
    const std::string path = png(dir, "blue.png", {400, 300}, QColor(0, 0, 255));
    open({Url::fileURL(path)});
    QWidget* window = windows.window("image:" + path);
    ASSERT_NE(window, nullptr);
    app::ImageEditorView* editor = nullptr;
    for (QWidget* child : window->findChildren<QWidget*>())
        if (!editor) editor = dynamic_cast<app::ImageEditorView*>(child);
    ASSERT_NE(editor, nullptr) << "images open in the editor";
    EXPECT_EQ(editor->model().url(), Url::fileURL(path));
    EXPECT_EQ(editor->model().pixelSize(), (AnnotationDocument::PixelSize{400, 300}));
    QApplication::processEvents();
    // The canvas shows the picture fitted in its middle.
    app::EditorCanvasView* canvas = editor->canvas();
    const QImage shown = canvas->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(0, 0, 255));
}

// The editor's first frame is drawn on the opening's work queue while the window still shows its
// placeholder: the canvas's first paint copies it, drawing nothing on the UI thread. A window
// closed while its frame is drawn gets no editor.
app::ImageEditorView* editorIn(QWidget* window) {
    for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* editor = dynamic_cast<app::ImageEditorView*>(child)) return editor;
    return nullptr;
}

TEST_F(Windows, TheEditorsFirstPaintCopiesAFrameDrawnOffTheUIThread) {
    struct FirstPaint : QObject {
        int paints = 0;
        bool copied = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && paints++ == 0)
                copied = static_cast<app::EditorCanvasView*>(watched)->frameReady();
            return false;
        }
    };
    const std::string path = png(dir, "large.png", {1600, 1000}, QColor(20, 120, 220));
    const std::string id = "image:" + path;
    windows.openImageEditor({Url::fileURL(path)});
    ASSERT_EQ(work->drain(), 1u) << "the file read";
    ASSERT_GE(main->drain(), 1u) << "the editor built";
    QWidget* window = windows.window(id);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("EditorOpening")), nullptr) << "still the placeholder";
    EXPECT_TRUE(opened.empty());
    app::ImageEditorView* editor = editorIn(window);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isVisible());
    FirstPaint probe;
    editor->canvas()->installEventFilter(&probe);
    EXPECT_EQ(work->pending(), 1u) << "the first frame is drawn off the UI thread";
    settle();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("EditorOpening")), nullptr);
    EXPECT_EQ(opened, std::vector<Url>{Url::fileURL(path)});
    for (int i = 0; i < 50 && probe.paints == 0; ++i) QApplication::processEvents();
    ASSERT_GT(probe.paints, 0);
    EXPECT_TRUE(probe.copied) << "the first paint drew the frame anew";
    const QImage shown = editor->canvas()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(20, 120, 220));
    editor->canvas()->removeEventFilter(&probe);
    window->close();
    settle();
    dropClosedWindows();

    // Closed while the frame is drawn.
    opened.clear();
    windows.openImageEditor({Url::fileURL(path)});
    work->drain();
    main->drain();
    window = windows.window(id);
    ASSERT_NE(window, nullptr);
    QPointer<QWidget> pending = editorIn(window);
    ASSERT_FALSE(pending.isNull());
    window->close();
    dropClosedWindows();
    settle();
    dropClosedWindows();
    EXPECT_TRUE(pending.isNull()) << "the editor went with its window";
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(windows.windowIds().empty());
}

TEST_F(Windows, EveryTextResultOpensAWindowOfItsOwn) {
    windows.showTextResult("첫째", {}, {});
    windows.showTextResult("둘째", {}, {});
    const std::vector<std::string> ids = windows.windowIds();
    ASSERT_EQ(ids.size(), 2u);
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        ASSERT_EQ(id.rfind("text:", 0), 0u);
        EXPECT_TRUE(Uuid::parse(id.substr(5)));
        QWidget* window = windows.window(id);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("인식 결과"));
        EXPECT_EQ(window->size(), QSize(480, 320));
        const QPoint offCentre = window->geometry().center() - window->screen()->availableGeometry().center();
        // Placed before the window manager has framed it: off by at most the frame's width.
        EXPECT_LE(offCentre.manhattanLength(), 8) << "centred on the screen";
        EXPECT_NE(window->findChild<app::TextResultView*>(), nullptr);
    }
    EXPECT_TRUE(opened.empty()) << "text results are no editors";
}

TEST_F(Windows, EveryPickedColourOpensAWindowOfItsOwn) {
    windows.showColor({255, 0, 0});
    windows.showColor({255, 0, 0});
    const std::vector<std::string> ids = windows.windowIds();
    ASSERT_EQ(ids.size(), 2u) << "the same colour twice is two windows";
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        ASSERT_EQ(id.rfind("color:", 0), 0u);
        EXPECT_TRUE(Uuid::parse(id.substr(6)));
        QWidget* window = windows.window(id);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("화면 색상"));
        EXPECT_EQ(window->size(), QSize(495, 365));
        auto* view = window->findChild<app::ColorResultView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->picked(), (ColRGB{255, 0, 0}));
        // Everything fits: no row is squeezed below what it asks for.
        EXPECT_LE(view->minimumSizeHint().height(), window->height());
    }
}

TEST_F(Windows, TheCombineWindowClosesAfterItsButtonAndOnlyItsConfirmationCombines) {
    test::TempDir dir;
    const std::vector<Url> files = {Url::fileURL(png(dir, "a.png")), Url::fileURL(png(dir, "b.png"))};
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        std::vector<CombineOptions> combined;
        ASSERT_TRUE(windows.openCombine(files, [&](const CombineOptions& o) { combined.push_back(o); }));
        // A second call replaces the first window under the same id.
        ASSERT_TRUE(windows.openCombine(files, [&](const CombineOptions& o) { combined.push_back(o); }));
        dropClosedWindows();
        EXPECT_EQ(windows.windowIds(), std::vector<std::string>{"combine"});
        QWidget* window = windows.window("combine");
        EXPECT_EQ(window->windowTitle(), QStringLiteral("이미지 합치기"));
        EXPECT_EQ(window->size(), QSize(600, 330));
        auto* view = window->findChild<app::ImageCombineOptionsView*>();
        ASSERT_NE(view, nullptr);
        settle();
        // Qt writes 96 dpi: the sizes are in points at the first file's scale of 4/3.
        EXPECT_EQ(view->sizes(), (std::vector<Size>{{6, 4.5}, {6, 4.5}})) << "read off the main thread";
        (confirm ? view->combineButton() : view->cancelButton())->click();
        EXPECT_EQ(combined.size(), confirm ? 1u : 0u);
        EXPECT_NE(windows.window("combine"), nullptr) << "not while its own button is still being handled";
        QCoreApplication::processEvents();
        dropClosedWindows();
        EXPECT_EQ(windows.window("combine"), nullptr);
        EXPECT_TRUE(opened.empty());
    }
}

TEST(ColorResult, RowsReadEveryNotationAndOnlyTheLastCopiedSaysSo) {
    std::vector<QString> clipboard;
    app::ColorResultView view({255, 0, 0}, [&](const QString& text) { clipboard.push_back(text); });
    const std::vector<std::pair<const char*, const char*>> rows{
        {"hex", "#FF0000"},
        {"rgb", "rgb(255, 0, 0)"},
        {"hsl", "hsl(0, 100%, 50%)"},
        {"hsb", "hsb(0, 100%, 100%)"},
        {"cmyk", "cmyk(0%, 100%, 100%, 0%)"},
        {"oklch", "oklch(62.8% 0.258 29.2)"},
        {"swiftUI", "Color(red: 1.000, green: 0.000, blue: 0.000)"},
    };
    auto button = [&](const char* format) {
        return view.findChild<QPushButton*>(QStringLiteral("copy.") + QString::fromLatin1(format));
    };
    auto labels = [&] {
        std::vector<std::string> out;
        for (const auto& [format, text] : rows) out.push_back(button(format)->text().toStdString());
        return out;
    };
    for (const auto& [format, text] : rows) {
        auto* value = view.findChild<QLabel*>(QStringLiteral("value.") + QString::fromLatin1(format));
        ASSERT_NE(value, nullptr) << format;
        EXPECT_EQ(value->text().toStdString(), text);
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
        ASSERT_NE(button(format), nullptr);
    }
    EXPECT_EQ(labels(), std::vector<std::string>(7, "복사"));
    EXPECT_FALSE(view.copied());

    button("hex")->click();
    button("rgb")->click();
    EXPECT_EQ(clipboard, (std::vector<QString>{"#FF0000", "rgb(255, 0, 0)"}));
    std::vector<std::string> expected(7, "복사");
    expected[1] = "복사됨";
    EXPECT_EQ(labels(), expected);
    EXPECT_EQ(view.copied(), ColFormat::rgb);

    button("rgb")->click();
    EXPECT_EQ(clipboard.back(), QStringLiteral("rgb(255, 0, 0)"));
    EXPECT_EQ(labels(), expected) << "the same row again keeps its mark";
}

// The delegate hands files to the table and tells quick access what is being edited.
class HandedFiles : public ::testing::Test {
protected:
    HandedFiles() {
        app::AppDependencies d = shell.dependencies();
        d.windows = windows;
        windows->openingWork = windows->mainThread = opening;
        shell.launch(std::move(d));
    }
    ~HandedFiles() override { dropClosedWindows(); }

    test::Shell shell;
    std::shared_ptr<DocumentWindows> windows = std::make_shared<DocumentWindows>(shell.bus);
    // Reading a file and building its editor, run when the test lets them.
    std::shared_ptr<ManualExecutor> opening = std::make_shared<ManualExecutor>();
};

TEST_F(HandedFiles, OpenByWhatTheyContain) {
    test::TempDir& dir = shell.dir;
    std::filesystem::create_directory(dir.file("folder.png"));
    struct Case {
        const char* name;
        std::function<std::string()> make;
        const char* window;  // id prefix, or empty for none
    } cases[] = {
        {"a PNG", [&] { return png(dir, "shot.png"); }, "image:"},
        {"a GIF", [&] { return gif(dir, "loop.gif"); }, "video:"},
        {"a text file", [&] { return dir.write("notes.txt", "메모"); }, ""},
        {"a folder", [&] { return dir.file("folder.png"); }, ""},
        {"a missing file", [&] { return dir.file("gone.png"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        shell.delegate->openFiles({Url::fileURL(path)});
        opening->drain();
        if (*c.window) {
            EXPECT_EQ(windows->windowIds(), std::vector<std::string>{c.window + path});
            windows->window(c.window + path)->close();
        } else {
            EXPECT_TRUE(windows->windowIds().empty());
        }
    }
    EXPECT_TRUE(shell.notices->shown.empty()) << "files that are no documents are skipped silently";
}

TEST_F(HandedFiles, QuickAccessHearsOfEveryEditorOpeningAndClosing) {
    const std::string path = png(shell.dir, "shot.png");
    const Url handed = dotted(path);
    shell.delegate->openFiles({handed, Url::fileURL(path)});
    opening->drain();
    ASSERT_NE(shell.quickAccess, nullptr);
    EXPECT_EQ(shell.quickAccess->opened, std::vector<Url>{handed});
    EXPECT_TRUE(shell.delegate->hasVisibleWindows());

    windows->window("image:" + path)->close();
    EXPECT_EQ(shell.quickAccess->closed, std::vector<Url>{handed});
    EXPECT_FALSE(shell.delegate->hasVisibleWindows());

    windows->present("settings", {QStringLiteral("설정"), QSize(840, 640), QSize(760, 540)}, new QWidget);
    windows->window("settings")->close();
    EXPECT_EQ(shell.calls.count("shortcuts.end"), 1u) << "a shortcut being recorded in settings ends";
}

TEST_F(HandedFiles, FilesHandedTogetherThatCannotOpenGiveOneNotice) {
    const std::string first = shell.dir.write("one.png", "\x89PNG but not really");
    const std::string second = shell.dir.write("two.png", "\x89PNG nor this");
    shell.delegate->openFiles({Url::fileURL(first), Url::fileURL(second)});
    while (opening->drain() > 0) {
    }
    ASSERT_EQ(shell.notices->shown.size(), 1u);
    const std::string detail = shell.notices->shown[0].second.value_or("");
    EXPECT_NE(detail.find("one.png"), std::string::npos) << detail;
    EXPECT_NE(detail.find("two.png"), std::string::npos) << detail;
}

TEST_F(HandedFiles, AnUnreadableImageFromTheBusIsShownAsANotice) {
    const std::string broken = shell.dir.write("broken.png", "\x89PNG but not really");
    shell.bus.openEditor({Url::fileURL(broken)});
    opening->drain();
    EXPECT_TRUE(windows->windowIds().empty());
    EXPECT_EQ(shell.notices->shown, (std::vector{unreadableNotice("broken.png")}));
    EXPECT_EQ(shell.logCount("[notice] 이미지를 열지 못했어요"), 1u);
}

}  // namespace

// The UI thread never waits for a decoder or the sidecar queue: the window is up before the file
// is read, the editor comes in once it is, and a window closed meanwhile gets no editor.
TEST_F(Windows, AnEditorWindowShowsBeforeItsFileIsRead) {
    const std::string first = png(dir, "first.png", {40, 30});
    const std::string second = png(dir, "second.png");
    std::vector<QSize> built;
    windows.makeImageEditor = [&](DocumentWindows::ImageEditorContent content) {
        built.emplace_back(content.image.width(), content.image.height());
        return new QWidget;
    };
    windows.openImageEditor({Url::fileURL(first), Url::fileURL(second)});
    const std::string firstId = "image:" + first, secondId = "image:" + second;
    ASSERT_NE(windows.window(firstId), nullptr);
    EXPECT_TRUE(windows.window(firstId)->isVisible()) << "shown at once";
    EXPECT_EQ(work->pending(), 2u) << "both files are read off the UI thread";
    EXPECT_TRUE(built.empty());
    EXPECT_TRUE(opened.empty()) << "quick access hears of an editor once it is there";

    // Opening the same file again while it is read brings the window forward; no second read.
    windows.openImageEditor({Url::fileURL(first)});
    EXPECT_EQ(work->pending(), 2u);

    windows.window(secondId)->close();
    settle();
    EXPECT_EQ(built, std::vector<QSize>{QSize(40, 30)}) << "the closed window got no editor";
    EXPECT_EQ(opened, std::vector<Url>{Url::fileURL(first)});
    EXPECT_TRUE(closed.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(windows.windowIds(), std::vector<std::string>{firstId});
    EXPECT_EQ(windows.window(firstId)->findChild<QWidget*>(QStringLiteral("EditorOpening")), nullptr)
        << "the editor took the placeholder's place";
}
