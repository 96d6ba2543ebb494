#include "BriskletCapture/Shared/DocumentWindows.h"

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
#include "BriskletCapture/Shared/TextResultView.h"
#include "BriskletCapture/Shared/Theme.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app {

namespace {

constexpr QSize kImageEditorSize(980, 660);
constexpr QSize kVideoEditorSize(860, 640);
constexpr QSize kTextResultSize(480, 320);

// What a video window shows while the video editor is not part of the build.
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
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, Theme::secondary(view));
    name->setPalette(palette);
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
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        QRect frame(QPoint(0, 0), window->size());
        frame.moveCenter(area.center());
        // On a screen smaller than the window the title bar stays on the screen, in reach.
        window->move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
    }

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

void DocumentWindows::openImageEditor(const std::vector<Url>& files) {
    // Several files may be opening at once: one notice names every one that failed, where one
    // notice each would replace the one before.
    std::string failed;
    for (const Url& file : files) {
        const std::string id = imageWindowId(file);
        if (focus(id)) continue;
        Image image;
        try {
            image = CaptureFiles::readImage(file);
        } catch (const std::exception& e) {
            failed += (failed.empty() ? "" : "\n") + file.lastPathComponent() + ": " + e.what();
            continue;
        }
        std::weak_ptr<bool> alive = alive_;
        auto close = [this, alive, id] {
            if (alive.expired()) return;
            if (QWidget* open = window(id)) open->close();
        };
        QWidget* content = makeImageEditor
                               ? makeImageEditor({file, image, routing(), std::move(close)})
                               : new ImageEditorView(file, image, routing(), std::move(close),
                                                     ImageEditorView::standardOptions());
        present(id, {QString::fromStdString(file.lastPathComponent()), kImageEditorSize, std::nullopt},
                content);
        enterEditor(id, file);
    }
    if (!failed.empty()) bus_.notify("이미지를 열지 못했어요", failed);
}

void DocumentWindows::openVideoEditor(const Url& file) {
    const std::string id = videoWindowId(file);
    if (focus(id)) return;
    QWidget* content = makeVideoEditor ? makeVideoEditor(file, routing()) : unavailableVideoEditor(file);
    present(id, {QString::fromStdString(file.lastPathComponent()), kVideoEditorSize, std::nullopt}, content);
    enterEditor(id, file);
}

// MARK: panels

void DocumentWindows::showTextResult(const std::string& text, const std::vector<Url>& links,
                                     const std::vector<TextRecognition::Code>& codes) {
    present("text:" + Uuid::random().string(), {QStringLiteral("인식 결과"), kTextResultSize, std::nullopt},
            new TextResultView(QString::fromStdString(text), links, codes));
}

// The settings, onboarding, what's-new, report and translation windows are not part of this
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

void DocumentWindows::translate(const std::string& text) {
    if (text.empty()) return;
    logEvent("app", "window unavailable: translate");
}

}  // namespace capture::app
