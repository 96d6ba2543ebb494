#include "BriskletCapture/Services/DocumentWindows.h"

#include <QMimeDatabase>
#include <QMimeType>

#include "BriskletCapture/Video/GIF/GIFResizeView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "BriskletCapture/Editor/ImageEditorView.h"
#include "BriskletCapture/Tools/TextResultView.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Tools/ColorResultView.h"
#include "BriskletCapture/Tools/TranslationView.h"
#include "BriskletCapture/Tools/ImageCombineOptionsView.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/EditorSessions.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app {

namespace {

constexpr QSize kImageEditorSize(980, 660);
constexpr QSize kVideoEditorSize(860, 640);
constexpr QSize kTextResultSize(480, 320);
constexpr QSize kColorResultSize(495, 365);
constexpr QSize kTranslationSize(720, 475);
constexpr QSize kCombineSize(600, 330);

// What a video window shows while the video editor is not part of the build.
// A GIF by what the file holds, then by its name: a GIF opens in the resize view, not the movie editor.
bool isGif(const Url& file) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(file.path()));
    if (type.isValid() && type.name() != QStringLiteral("application/octet-stream")) return type.inherits(QStringLiteral("image/gif"));
    return QString::fromStdString(file.pathExtension()).compare(QStringLiteral("gif"), Qt::CaseInsensitive) == 0;
}

QWidget* unavailableVideoEditor(const Url& file) {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("동영상 편집기는 아직 쓸 수 없어요"), view);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Theme::font(Theme::TextStyle::title3));
    title->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(QString::fromStdString(file.lastPathComponent()), view);
    name->setObjectName(QStringLiteral("file"));
    name->setFont(Theme::font(Theme::TextStyle::callout));
    name->setAlignment(Qt::AlignCenter);
    name->setTextFormat(Qt::PlainText);
    Theme::tint(name, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    layout->addWidget(title);
    layout->addWidget(name);
    layout->addStretch(1);
    return view;
}

// The window around a document's content. Closing asks the content first, so an editor with
// unsaved changes can refuse; the content sees the same close event the window got.
class DocumentFrame : public QWidget {
public:
    explicit DocumentFrame(QWidget* content) : content_(content) {}

    QWidget* content() const { return content_; }
    // The editor taking the place of what the window showed while its file was read.
    void replaceContent(QWidget* next) {
        QWidget* old = content_;
        next->setParent(this);
        if (old && layout()) delete layout()->replaceWidget(old, next);
        content_ = next;
        next->show();
        delete old;
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (!content_) return QWidget::closeEvent(event);
        QCloseEvent ask;
        QCoreApplication::sendEvent(content_, &ask);
        if (ask.isAccepted())
            event->accept();
        else
            event->ignore();
    }

private:
    QPointer<QWidget> content_;
};

}  // namespace

DocumentWindows::DocumentWindows(AppBus& bus, std::shared_ptr<WindowTable> table)
    : bus_(bus), table_(table ? std::move(table) : std::make_shared<WindowTable>()) {
    closedConnection_ = QObject::connect(table_.get(), &WindowTable::windowClosed, table_.get(),
                                         [this](const std::string& id) { windowClosed(id); });
}

DocumentWindows::~DocumentWindows() {
    *alive_ = false;
    // Going away is not the user closing: no clean-up runs, and the windows made here go with
    // the service while the others stay in the shared table.
    QObject::disconnect(closedConnection_);
    for (const std::string& id : own_) delete table_->window(id);
}

std::string DocumentWindows::imageWindowId(const Url& file) {
    return "image:" + file.standardized().path();
}

std::string DocumentWindows::videoWindowId(const Url& file) {
    return "video:" + file.standardized().path();
}

// MARK: the table

QWidget* DocumentWindows::present(const std::string& id, const WindowSpec& spec, QWidget* content) {
    // Closing runs the old window's clean-up and takes it out of the table.
    table_->close(id);

    auto* window = new DocumentFrame(content);
    window->setObjectName(QString::fromStdString(id));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The application's menus, which a Mac shows for every window, belong to each window here.
    if (makeMenuBar) layout->setMenuBar(makeMenuBar(window));
    content->setParent(window);
    layout->addWidget(content);
    window->setWindowTitle(spec.title);
    if (spec.minimumSize) window->setMinimumSize(*spec.minimumSize);
    window->resize(spec.size.expandedTo(window->minimumSize()));

    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // On a screen smaller than the window the window shrinks to it, its title bar in reach.
    WindowTable::fitToScreen(window, screen);

    table_->enter(id, window);
    own_.insert(id);
    focus(id);
    return window;
}

bool DocumentWindows::focus(const std::string& id) {
    QWidget* window = table_->window(id);
    if (!window) return false;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    return table_->focus(id);
}

QWidget* DocumentWindows::window(const std::string& id) const {
    return table_->window(id);
}

std::vector<std::string> DocumentWindows::windowIds() const {
    return table_->ids();
}

std::optional<Url> DocumentWindows::editorFile(const std::string& id) const {
    auto it = editorFiles_.find(id);
    if (it == editorFiles_.end()) return std::nullopt;
    return it->second;
}

bool DocumentWindows::hasVisibleWindows() const {
    for (const std::string& id : table_->ids()) {
        const QWidget* window = table_->window(id);
        if (window && window->isVisible() && !window->isMinimized()) return true;
    }
    return false;
}

void DocumentWindows::windowClosed(const std::string& id) {
    // A window another service entered under the same id is not ours to clean up after.
    if (own_.erase(id) == 0) return;
    if (auto file = editorFiles_.find(id); file != editorFiles_.end()) {
        const Url url = file->second;
        editorFiles_.erase(file);
        editorClosed(url);
    }
    if (id == "settings") settingsClosed();
}

// MARK: editors

std::function<void(const MediaItem&)> DocumentWindows::routing() const {
    // The bus's routing holds the delegate weakly and copies, records and shows the item.
    return [bus = &bus_](const MediaItem& item) { bus->captured(item); };
}

void DocumentWindows::enterEditor(const std::string& id, const Url& file) {
    editorFiles_[id] = file;
    editorOpened(file);
}

// The window is up at once; the file is decoded and its sidecar read off the UI thread (a 5K
// capture with a sidecar kept it seconds there), and the editor takes the window's place when
// both are in.
void DocumentWindows::openImageEditor(const std::vector<Url>& files) {
    // Several files may be opening at once: one notice names every one that failed, where one
    // notice each would replace the one before. The files are read apart, so the batch counts
    // them in and speaks when the last one is in.
    struct Batch {
        int pending = 0;
        std::string failed;
    };
    auto batch = std::make_shared<Batch>();
    for (const Url& file : files) {
        const std::string id = imageWindowId(file);
        if (focus(id)) continue;
        auto* placeholder = new QWidget;
        placeholder->setObjectName(QStringLiteral("EditorOpening"));
        present(id, {QString::fromStdString(file.lastPathComponent()), kImageEditorSize, std::nullopt}, placeholder);
        // An in-memory session answers on the main thread; only the application's own editor
        // reads sidecars.
        const bool readSidecar = !makeImageEditor && !EditorSessions::shared().contains(file);
        std::weak_ptr<bool> alive = alive_;
        QPointer<QWidget> waiting(placeholder);
        std::shared_ptr<Executor> main = mainThread;
        ++batch->pending;
        auto work = [this, file, id, readSidecar, alive, waiting, main, batch] {
            auto opened = std::make_shared<Opening>();
            try {
                opened->image = CaptureFiles::readImage(file);
            } catch (const std::exception& e) {
                opened->error = e.what();
            }
            if (opened->error.empty() && readSidecar)
                opened->sidecar = std::make_shared<const EditorSessions::ReadAhead>(
                    EditorSessions::shared().readAhead(file, opened->image.pixelSize()));
            auto land = [this, file, id, alive, waiting, opened, batch] {
                const std::shared_ptr<bool> live = alive.lock();
                if (!live || !*live) return;
                finishOpening(id, file, *opened, waiting.data());
                if (!opened->error.empty())
                    batch->failed += (batch->failed.empty() ? "" : "\n") + file.lastPathComponent() + ": " + opened->error;
                if (--batch->pending == 0 && !batch->failed.empty()) bus_.notify("이미지를 열지 못했어요", batch->failed);
            };
            if (main)
                main->post(std::move(land));
            else
                MainActor::post(std::move(land));
        };
        if (openingWork)
            openingWork->post(std::move(work));
        else
            TaskPool::shared().run(std::move(work));
    }
}

void DocumentWindows::finishOpening(const std::string& id, const Url& file, const Opening& opened, QWidget* waiting) {
    // Closed while its file was read (the placeholder went with it), or opened anew since.
    auto* frame = dynamic_cast<DocumentFrame*>(window(id));
    if (!waiting || !frame || frame->content() != waiting) return;
    if (!opened.error.empty()) {
        // The batch that opened it names it in its one notice.
        frame->close();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    auto close = [this, alive, id] {
        if (alive.expired()) return;
        if (QWidget* open = window(id)) open->close();
    };
    QWidget* content = nullptr;
    if (makeImageEditor) {
        content = makeImageEditor({file, opened.image, routing(), std::move(close)});
    } else {
        ImageEditorView::Options options = ImageEditorView::standardOptions();
        options.services.sidecarReadAhead = opened.sidecar;
        options.barsInALaterTurn = true;
        auto* view = new ImageEditorView(file, opened.image, routing(), std::move(close), std::move(options));
        if (frame->isVisible()) {
            // The canvas's first frame (the picture scaled to fit, the page) is drawn off the UI
            // thread while the window still shows what it showed, and the rest of the view's first
            // costs are spread over the turns before; the view comes in when the frame is drawn.
            // Hidden under the frame, it goes with the frame if that closes first.
            view->setParent(frame);
            view->hide();
            QPointer<DocumentFrame> host(frame);
            QPointer<QWidget> pending(view), placeholder(waiting);
            view->prepareFirstFrame(waiting->size(), frame->devicePixelRatioF(),
                                    openingWork ? openingWork : std::make_shared<TaskPoolExecutor>(), mainThread, [this, alive, host, pending, placeholder, id, file] {
                                        const std::shared_ptr<bool> live = alive.lock();
                                        if (!live || !*live || !pending) return;
                                        if (!host || !placeholder || host->content() != placeholder) {
                                            delete pending.data();
                                            return;
                                        }
                                        host->replaceContent(pending);
                                        enterEditor(id, file);
                                    });
            return;
        }
        content = view;
    }
    frame->replaceContent(content);
    enterEditor(id, file);
}

void DocumentWindows::openVideoEditor(const Url& file) {
    const std::string id = videoWindowId(file);
    if (focus(id)) return;
    QWidget* content = nullptr;
    if (makeVideoEditor)
        content = makeVideoEditor(file, routing());
    else if (isGif(file))
        content = new GIFResizeView(file, routing());
    else
        content = unavailableVideoEditor(file);
    present(id, {QString::fromStdString(file.lastPathComponent()), kVideoEditorSize, std::nullopt}, content);
    enterEditor(id, file);
}

// MARK: panels

void DocumentWindows::showTextResult(const std::string& text, const std::vector<Url>& links,
                                     const std::vector<TextRecognition::Code>& codes) {
    present("text:" + Uuid::random().string(), {QStringLiteral("인식 결과"), kTextResultSize, std::nullopt},
            new TextResultView(QString::fromStdString(text), links, codes));
}

void DocumentWindows::showColor(const ColRGB& colour) {
    present("color:" + Uuid::random().string(), {QStringLiteral("화면 색상"), kColorResultSize, std::nullopt},
            new ColorResultView(colour));
}

void DocumentWindows::translate(const std::string& text) {
    if (text.empty()) return;
    if (!translator) {
        logEvent("app", "window unavailable: translate");
        return;
    }
    present("translate:" + Uuid::random().string(), {QStringLiteral("캡처 번역"), kTranslationSize, std::nullopt},
            new TranslationView(QString::fromStdString(text), {translator, nullptr, nullptr, nullptr}));
}

bool DocumentWindows::openCombine(const std::vector<Url>& files, std::function<void(const CombineOptions&)> combine) {
    std::weak_ptr<bool> alive = alive_;
    // The window is looked up again by its id when a button acts: it may have been replaced.
    auto closeLater = [this, alive] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive] {
                if (auto guard = alive.lock(); guard && *guard) table_->close(kCombineId);
            },
            Qt::QueuedConnection);
    };
    ImageCombineOptionsView::Services services;
    services.work = openingWork;
    services.mainThread = mainThread;
    auto* view = new ImageCombineOptionsView(
        files,
        [closeLater, combine = std::move(combine)](const CombineOptions& options) {
            closeLater();
            if (combine) combine(options);
        },
        closeLater, services);
    present(kCombineId, {QStringLiteral("이미지 합치기"), kCombineSize, std::nullopt}, view);
    return true;
}

// The settings, onboarding, what's-new and report windows are not part of this
// build yet: asking for one is logged and changes nothing.
void DocumentWindows::openSettings(const std::optional<std::string>& pane) {
    logEvent("app", "window unavailable: settings" + (pane ? " " + *pane : std::string()));
}

void DocumentWindows::showOnboarding() {
    logEvent("app", "window unavailable: onboarding");
}

void DocumentWindows::offerReport() {
    logEvent("app", "window unavailable: report offer");
}

void DocumentWindows::showWhatsNew(const std::string& version) {
    logEvent("app", "window unavailable: whatsnew " + version);
}

}  // namespace capture::app
