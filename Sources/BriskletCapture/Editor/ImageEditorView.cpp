#include "BriskletCapture/Editor/ImageEditorView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "BriskletCapture/Editor/Bars/EditorAssistantBar.h"
#include "BriskletCapture/Editor/Bars/EditorBottomBar.h"
#include "BriskletCapture/Editor/Bars/EditorDragHandle.h"
#include "BriskletCapture/Editor/Bars/EditorShareButton.h"
#include "BriskletCapture/Editor/Bars/EditorSidebar.h"
#include "BriskletCapture/Editor/Bars/EditorToolbar.h"
#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"
#include "BriskletCapture/Editor/Canvas/EditorContextMenu.h"
#include "BriskletCapture/Editor/EditorPanels/EditorPropertyBar.h"
#include "BriskletCapture/Editor/EditorSaveServices.h"
#include "BriskletCapture/Editor/EditorWindowServices.h"
#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

namespace {

class MainActorExecutor : public Executor {
public:
    void post(std::function<void()> work) override { MainActor::post(std::move(work)); }
};

// The bottom bar's zoom controls on the canvas view.
class CanvasZoom : public EditorZoomTarget {
public:
    explicit CanvasZoom(EditorCanvasView* view) : view_(view) {}
    double zoomValue() const override { return view_ ? view_->zoomValue() : 1; }
    double fitZoom() const override { return view_ ? view_->fitZoom() : 1; }
    void setZoom(double zoom) override {
        if (view_) view_->setZoom(zoom);
    }
    void fit() override {
        if (!view_) return;
        view_->setFitting(true);
        view_->applyFit();
    }
    bool present() const { return !view_.isNull(); }

private:
    QPointer<EditorCanvasView> view_;
};

std::string trimmed(const QString& text) {
    // Spaces and line breaks at both ends, as the assistant is asked.
    return text.trimmed().toStdString();
}

}  // namespace

void ImageEditorView::addStandardWindowServices(EditorModel::Services& services, QWidget* view) {
    QPointer<QWidget> window = view;
    addSaveServices(services, {&AppBus::shared(), [window]() -> QWidget* { return window ? window->window() : nullptr; }});
}

ImageEditorView::Options ImageEditorView::standardOptions() {
    Options options;
    options.services = editorWindowServices(&AppBus::shared());
    options.addWindowServices = addStandardWindowServices;
    return options;
}

ImageEditorView::ImageEditorView(Url url, Image image, std::function<void(const MediaItem&)> finished,
                                 std::function<void()> close, Options options, QWidget* parent)
    : QWidget(parent),
      assistant_(options.assistant ? options.assistant : &LocalEditAssistant::systemModel()),
      assistantWork_(options.assistantWork ? options.assistantWork : std::make_shared<TaskPoolExecutor>()),
      main_(options.services.mainThread ? options.services.mainThread : std::make_shared<MainActorExecutor>()) {
    if (options.addWindowServices) options.addWindowServices(options.services, this);
    model_ = EditorModel::create(std::move(url), std::move(image), std::move(finished), std::move(close),
                                 std::move(options.services));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    toolbar_ = new EditorToolbar(model_, [this] { return assistantAvailable(); }, this);
    toolbar_->showingAssistantChanged = [this](bool on) { setShowingAssistant(on); };
    column_->addWidget(toolbar_);
    column_->addWidget(EditorBarParts::horizontalDivider(this));
    // The tool option bar's place.
    propertyBarSlot_ = new QWidget(this);
    propertyBarSlot_->setObjectName(QStringLiteral("EditorPropertyBar"));
    auto* propertyRow = new QVBoxLayout(propertyBarSlot_);
    propertyRow->setContentsMargins(0, 0, 0, 0);
    propertyBarSlot_->hide();
    column_->addWidget(propertyBarSlot_);
    propertyBarDivider_ = EditorBarParts::horizontalDivider(this);
    propertyBarDivider_->hide();
    column_->addWidget(propertyBarDivider_);

    auto* work = new QHBoxLayout;
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    canvas_ = new EditorCanvasView(model_, this);
    zoom_ = std::make_unique<CanvasZoom>(canvas_);
    work->addWidget(canvas_, 1);
    sidebarColumn_ = new QWidget(this);
    sidebarColumn_->setObjectName(QStringLiteral("EditorSidebar"));
    sidebarHolder_ = new QHBoxLayout(sidebarColumn_);
    sidebarHolder_->setContentsMargins(0, 0, 0, 0);
    sidebarHolder_->setSpacing(0);
    auto* divider = new QWidget(sidebarColumn_);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    divider->setBackgroundRole(QPalette::Mid);
    sidebarHolder_->addWidget(divider);
    sidebarColumn_->setFixedWidth(kSidebarWidth + 1);
    sidebarColumn_->hide();
    work->addWidget(sidebarColumn_);
    column_->addLayout(work, 1);

    // The side panel is the costliest part to build and starts hidden: it is built when first shown.
    observer_ = model_->addObserver([this] { refresh(); });
    refresh();
    column_->addWidget(EditorBarParts::horizontalDivider(this));
    if (!options.barsInALaterTurn) {
        buildBars();
        return;
    }
    // The first paint of the canvas is most of the turn that shows it: the bars come in the turn
    // after, into room kept for them so that the canvas keeps its size and is not laid out again.
    propertyBarSlot_->setFixedHeight(EditorPropertyBar::kHeight);
    propertyBarSlot_->show();
    propertyBarDivider_->show();
    bottomBarSlot_ = new QWidget(this);
    bottomBarSlot_->setFixedHeight(EditorBottomBar::kHeight);
    column_->addWidget(bottomBarSlot_);
    barsPending_ = true;
    canvas_->installEventFilter(this);
    // A window that is never drawn (opened minimised, on a hidden desktop) still gets its bars.
    QTimer::singleShot(kBarsAtTheLatest, this, [this] { buildPendingBars(); });
}

bool ImageEditorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvas_ && event->type() == QEvent::Paint && barsPending_) {
        canvas_->removeEventFilter(this);
        std::weak_ptr<bool> alive = alive_;
        main_->post([this, alive] {
            if (!alive.expired()) buildPendingBars();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void ImageEditorView::buildPendingBars() {
    if (!barsPending_) return;
    barsPending_ = false;
    canvas_->removeEventFilter(this);
    buildBars();
}

void ImageEditorView::buildBars() {
    bottomBar_ = new EditorBottomBar(
        model_,
        [this]() -> EditorZoomTarget* {
            auto* zoom = static_cast<CanvasZoom*>(zoom_.get());
            return zoom && zoom->present() ? zoom : nullptr;
        },
        this);
    if (bottomBarSlot_) {
        delete column_->replaceWidget(bottomBarSlot_, bottomBar_);
        delete bottomBarSlot_;
        bottomBarSlot_ = nullptr;
    } else {
        column_->addWidget(bottomBar_);
    }
    bottomBar_->setShareButton(new EditorShareButton(model_));
    bottomBar_->setDragHandle(new EditorDragHandle(model_));
    auto* propertyBar = new EditorPropertyBar(model_);
    setPropertyBar(propertyBar);
    propertyBar->followInTabOrder(toolbar_);
}

void ImageEditorView::prepareFirstFrame(QSize size, qreal ratio, std::shared_ptr<Executor> work,
                                        std::shared_ptr<Executor> main, std::function<void()> ready) {
    // Each step in a turn of its own, for a first window of the process pays for each once: the
    // menu bar (6–8 ms), the style's polish of every part (4–7 ms), then the frame off the thread.
    if (!main) main = main_;
    std::weak_ptr<bool> alive = alive_;
    auto shared = std::make_shared<std::function<void()>>(std::move(ready));
    main->post([this, alive, size, ratio, work, main, shared] {
        if (alive.expired()) return;
        // A menu bar of its own takes room from the canvas: it is in before the layout is.
        if (!menuInstalled_) installEditMenu();
        main->post([this, alive, size, ratio, work, main, shared] {
            if (alive.expired()) return;
            resize(size.expandedTo(minimumSizeHint()));
            ensurePolished();
            if (layout()) layout()->activate();
            if (!canvas_->drawFirstFrameAhead(ratio, *work, main, [shared] { (*shared)(); })) (*shared)();
        });
    });
}

QSize ImageEditorView::minimumSizeHint() const { return QWidget::minimumSizeHint().expandedTo(kMinimumSize); }

ImageEditorView::~ImageEditorView() {
    *alive_ = false;
    model_->removeObserver(observer_);
    // Going away, however the window closed, keeps the editing state for the file.
    model_->storeSession();
}

void ImageEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    QPointer<EditorCanvasView> canvas = canvas_;
    model_->attachWindowClose([canvas] {
        if (canvas && canvas->window()) canvas->window()->close();
    });
    if (!menuInstalled_) installEditMenu();
    canvas_->setFocus(Qt::OtherFocusReason);
}

void ImageEditorView::installEditMenu() {
    menuInstalled_ = true;
    // The window's menu bar (the application's menus) gets the canvas's "편집" in place of the plain
    // one; a window without menus gets a bar of its own.
    QMenuBar* bar = window() != this ? window()->findChild<QMenuBar*>() : nullptr;
    if (!bar) {
        bar = new QMenuBar(this);
        column_->setMenuBar(bar);
    }
    QAction* plain = nullptr;
    for (QAction* action : bar->actions())
        if (action->menu() && action->text() == QStringLiteral("편집")) plain = action;
    QMenu* edit = EditorEditMenu::create(canvas_->keyboard(), bar);
    if (plain) {
        bar->insertMenu(plain, edit);
        bar->removeAction(plain);
        plain->menu()->deleteLater();
    } else {
        bar->addMenu(edit);
    }
}

void ImageEditorView::closeEvent(QCloseEvent* event) {
    // Never asks: what was not saved stays in the session memory.
    model_->storeSession();
    event->accept();
}

void ImageEditorView::refresh() {
    const bool show = model_->showSidebar();
    if (show && !sidebarBuilt_) {
        sidebarBuilt_ = true;
        setSidebar(new EditorSidebar(model_));
    }
    sidebarColumn_->setVisible(show);
}

void ImageEditorView::setPropertyBar(QWidget* bar) {
    propertyBarSlot_->layout()->addWidget(bar);
    propertyBarSlot_->show();
    propertyBarDivider_->show();
}

void ImageEditorView::setSidebar(QWidget* sidebar) {
    sidebar->setFixedWidth(kSidebarWidth);
    sidebarHolder_->addWidget(sidebar);
}

// MARK: the assistant

bool ImageEditorView::assistantAvailable() const {
    return assistant_->available();
}

void ImageEditorView::setShowingAssistant(bool showing) {
    showingAssistant_ = showing;
    toolbar_->setShowingAssistant(showing);
    updateAssistantBar();
}

void ImageEditorView::updateAssistantBar() {
    const bool show = showingAssistant_ && assistantAvailable();
    if (show && !assistantBar_) {
        assistantBar_ = new EditorAssistantBar(this);
        assistantBar_->field()->setText(prompt_);
        assistantBar_->onPromptChanged = [this](const QString& text) { prompt_ = text; };
        assistantBar_->onRequest = [this] { requestEdit(); };
        assistantBar_->onClose = [this] { setShowingAssistant(false); };
        // Below the canvas row, above the bottom bar's divider (or the room kept for the bar).
        QWidget* below = bottomBar_ ? static_cast<QWidget*>(bottomBar_) : bottomBarSlot_;
        column_->insertWidget(column_->indexOf(below) - 1, assistantBar_);
    }
    if (assistantBar_) {
        assistantBar_->setAsking(asking_);
        assistantBar_->setVisible(show);
    }
}

const QString& ImageEditorView::prompt() const {
    return prompt_;
}

void ImageEditorView::setPrompt(const QString& prompt) {
    prompt_ = prompt;
    if (assistantBar_ && assistantBar_->field()->text() != prompt) assistantBar_->field()->setText(prompt);
}

void ImageEditorView::requestEdit() {
    const std::string text = trimmed(prompt_);
    if (text.empty() || asking_ || model_->processing()) return;
    asking_ = true;
    updateAssistantBar();
    std::weak_ptr<bool> alive = alive_;
    LocalEditAssistant::LanguageModel* assistant = assistant_;
    std::shared_ptr<Executor> main = main_;
    // The view outlives neither its window nor the answer's landing: both check `alive`.
    assistantWork_->post([this, alive, assistant, main, text] {
        std::optional<LocalEditAssistant::Action> action;
        std::string failure;
        try {
            action = LocalEditAssistant::action(text, *assistant);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        main->post([this, alive, action, failure] {
            if (alive.expired()) return;
            if (action)
                perform(*model_, *action);
            else
                model_->setMessage(failure);
            asking_ = false;
            updateAssistantBar();
        });
    });
}

void ImageEditorView::perform(EditorModel& model, LocalEditAssistant::Action action) {
    using Action = LocalEditAssistant::Action;
    logEvent("editor", "assistant action " + std::string(rawValue(action)));
    switch (action) {
        case Action::redact:
            // The text first; people are not searched.
            model.redact({EditorModel::RedactTarget::text, EditorModel::RedactTarget::faces});
            break;
        case Action::removeBackground:
            model.removeBackground();
            break;
        case Action::addPurpleBackground: {
            Backdrop backdrop = model.doc().backdrop;
            backdrop.kind = BackdropKind::gradient;
            backdrop.gradient = 0;
            model.applyBackdrop(backdrop);
            break;
        }
        case Action::monochrome: {
            AnnotationDocument doc = model.doc();
            doc.adjustments.preset = "mono";
            // One step, and none when the preset already was monochrome.
            model.commit(std::move(doc));
            break;
        }
        case Action::rotateLeft:
            model.rotate(false);
            break;
        case Action::flipHorizontally:
            model.flip(true);
            break;
        case Action::unsupported:
            model.setMessage(kUnsupportedRequestMessage);
            break;
    }
}

}  // namespace capture::app
